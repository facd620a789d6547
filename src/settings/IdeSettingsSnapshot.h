#pragma once
// What the System page shows, computed without widgets: the start-up fill,
// one known-package row, and the small rules of the page's handlers. The
// page only moves these texts into its controls and calls the
// writers of IdeSettings.h from its change handlers.
//
// Use by the page:
//   The fill:      IdeSettingsSnapshot d = readIdeSettingsSnapshot(prefix, sharedPackages);
//                  add d.rows in order (caption(), then subItems() as the
//                  sub-items); set each box / check box whose optional is
//                  set, in the order of the fields below, without storing;
//                  then show each of d.hiveProblems in the error box, and
//                  d.failure when it is set.
//   Row change:    LoadSelectedEnabled(rowCount, the row's Status text)
//                  for LoadKnownPackBtn, ModifyKnownPackBtn, RemoveKnownPackBtn.
//   Load Selected: KnownPackageFile(prefix, Location sub-item, caption) gives
//                  the Unix path to load, or nothing (do nothing then).
//   Box changes:   WriteAddToPackageName(prefix, DefaultPackageFileName(prefix,
//                  text)), WritePackageDLLOutputDir, WritePackageDCPOutputDir,
//                  WriteSearchPath with the text; check boxes
//                  WriteCompilingOption / WriteDebuggingOption with 1 or 0.
//                  A quillon::Error from a writer goes to the error box.
//   Browse/drop:   QuotedFileName(prefix.windowsPath(unixPath)) is the text
//                  to put in DefPackFilenameEdit.

#include "package/PackageFileText.h"
#include "platform/WinePrefix.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Status of a known package: 0 under "Known Packages" only, 1 under both
// keys, 2 under "Disabled Packages" only.
enum KnownPackageStatus : int { StatusOn = 0, StatusOff = 1, StatusLost = 2 };
extern const char* const StatusTexts[3]; // "On", "Off", "Lost"

struct KnownPackageRow {
    QString path; // the value name as stored in the registry
    int status = StatusOn;
    QString description; // the value's data
    FileRowTexts file;   // name, location, type, shared, facts

    QString caption() const { return file.name; }
    // Status, Description, Type, Shared, Location, then (when the file could
    // be opened) Size, Modified, Created, Last Access, TotLinks.
    QStringList subItems() const;
};

// One row: the type probe and the shared test, then the file's facts. The
// path is shown as stored; the file is reached through the prefix's drives
// (a path that cannot be mapped is a file that cannot be opened).
KnownPackageRow AddKnownPackageItem(WinePathMapper& mapper, const QStringList& sharedPackages, const QString& path,
                                    const QString& description, int status);

// Everything the start-up fill reads, in the fill's order. A failure ends the
// fill where it happens: the fields after it stay unset (the controls keep
// their initial state) and failure holds the message (UTF-8). A failure while
// reading the package lists leaves rows empty and sharedPackages unread.
struct IdeSettingsSnapshot {
    QList<KnownPackageRow> rows;           // "Known Packages" order, then the "Lost" ones
    std::optional<QString> defaultPackage; // DefPackFilenameEdit
    std::optional<QString> dllOutputDir;   // PackDLLDiretoryEdit
    std::optional<QString> dcpOutputDir;   // PackDCPDiretoryEdit
    std::optional<QString> searchPath;     // LibPathEdit
    // Check boxes, checked when not 0.
    std::optional<int32_t> warnOnRebuild;      // POWarnOnRebuildCheck
    std::optional<int32_t> showDetails;        // POShowDetailsCheck
    std::optional<int32_t> detailedExceptions; // DODetailedExcpCheck
    std::optional<int32_t> flyOverWatches;     // DOWatchesOnTopCheck
    std::optional<int32_t> enableCPU;          // DOCPURegisterCheck
    std::optional<std::string> failure;
    // What is wrong with a registry file that exists but could not be read
    // (UTF-8, RegistryProblems); the fill reads such a file as empty.
    std::vector<std::string> hiveProblems;
};

// The start-up fill: reads the package lists, appends the shared packages
// to sharedPackages, builds the rows, reads the seven settings. Writes
// nothing to the registry. Each registry file is read and parsed once for
// the whole fill, as long as it does not change meanwhile.
IdeSettingsSnapshot readIdeSettingsSnapshot(const WinePrefix& prefix, QStringList& sharedPackages);

// "Load Selected" is enabled when the list has rows and the row's status
// text is not "Lost" (ignoring case).
bool LoadSelectedEnabled(int rowCount, const QString& statusText);

// The Unix path of location + caption when it names an existing file (not a
// folder); nothing when the caption is empty or no such file exists.
std::optional<std::string> KnownPackageFile(const WinePrefix& prefix, const QString& location, const QString& caption);

// The file name that the default package box stores for its text: the whole
// text when it names an existing file (a Windows path through the prefix, or
// a Unix path starting with "/"); otherwise the text's first word read as a
// command line (leading blanks, control characters and empty "" pairs
// skipped; a double quote runs to the next one, blanks included; the quotes
// dropped). May be empty.
QString DefaultPackageFileName(const WinePrefix& prefix, const QString& text);

// A chosen or dropped file name as the box shows it: in double quotes when
// it contains a blank.
QString QuotedFileName(const QString& fileName);

} // namespace quillon
