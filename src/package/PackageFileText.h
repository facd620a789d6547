#pragma once
// The texts that the file lists (the System page's known packages, the
// folder search's report) show for one package-related file: its facts,
// its package type and whether it is shared. Time stamps follow the rule of
// util/TimeText.h.

#include "package/PackageInfo.h"
#include "platform/FileFacts.h"
#include "util/LocaleText.h"
#include "util/PathText.h"
#include "util/TimeText.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace quillon {

// The full size as an unsigned decimal, no grouping, no unit.
QString sizeText(uint64_t size);
QString linksText(uint64_t links);

// "Yes" when path is in sharedPackages (findInList), else "No".
QString sharedText(const QStringList& sharedPackages, const QString& path);
// Of the set only the design-only (1) and run-only (2) elements count.
QString packageTypeText(PackageTypeSet type);   // "Run/Dsgn", "Run", "Design", "Unknown"
QString packageTypeSuffix(PackageTypeSet type); // "-Run/Dsgn", "-Run", "-Dsgn", "-Unk."

// The texts of the fact columns of one file row.
struct FileFactTexts {
    QString size;
    QString modified;
    QString created;
    QString lastAccess;
    QString links;
};
FileFactTexts factTexts(const PackageFileFacts& facts);

// The texts of one file row, shared by the lists that report files. Each
// list puts them in its own column order; facts is empty when the file
// could not be opened, and those columns stay empty then.
struct FileRowTexts {
    QString name; // the row's caption
    QString location;
    QString type;
    QString shared;
    std::optional<FileFactTexts> facts;
};

} // namespace quillon
