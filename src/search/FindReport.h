#pragma once
// The rows of the folder search's report (the SmartFind page's list and
// `quillon-cli find`), made without widgets.
//
// One row per file found, from its path (folder + "/" + name):
//   name       the text after the last "/"
//   location   the folder with its trailing "/"; location + name = path
//   facts      readFileFacts (platform/FileFacts.h): size, modified,
//              created, last access, links; none when the file cannot be
//              opened (missing, refused, not a regular file)
//   type       the name's extension without its ".", a-z in capitals (other
//              characters unchanged); a ".dpl" file (ignoring case) gets the
//              package type suffix ("-Run", "-Unk.", ...) of its probe.
//              Only files whose facts could be read are probed: the probe
//              opens the file, and opening a pipe could wait
//   shared     "Yes" when the path is in the shared package list
//
// The shared package list holds the paths as the registry stores them,
// Windows paths such as "C:\WINDOWS\SYSTEM\VCL30.DPL". A file found here
// has a Unix path, so each entry is also turned into the Unix path it names
// through the Wine prefix's drives, once per search, and a row is shared
// when its path equals an entry in either form (ignoring case).

#include "package/PackageFileText.h"
#include "platform/WinePrefix.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace quillon {

class SharedFileList {
public:
    SharedFileList() = default;
    // prefix may be null: the entries are then compared as stored only.
    SharedFileList(const QStringList& sharedPackages, const WinePrefix* prefix);

    QString sharedText(const QString& path) const; // "Yes" or "No"

private:
    QStringList m_stored;
    QStringList m_unixPaths;
};

// The Type column's text for a name (without the package suffix).
QString findTypeText(const QString& name);

FileRowTexts findRowTexts(const std::string& path, const SharedFileList& shared);

// The cells of a row in the report's column order: Name, Location, Size,
// Type, Shared, Modified, Created, Last Access, TotLinks (the fact columns
// empty when the file could not be opened).
QStringList findRowCells(const FileRowTexts& row);

// Where "Check \SYSTEM Folder only" searches: the folder that a 32-bit
// Windows program gets as its system folder in the prefix (system32 in a
// 32-bit prefix, syswow64 in a 64-bit one); empty when there is none.
std::string systemSearchFolder(const WinePrefix& prefix);

} // namespace quillon
