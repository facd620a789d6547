#pragma once
// What the System page shows, computed without widgets: the start-up fill,
// one known-package row, and the small rules of the page's handlers. The
// page only moves these texts into its controls and calls the
// writers of IdeSettings.h from its change handlers.
//
// Use by the page:
//   The fill:      IdeSettingsSnapshot d = readIdeSettingsSnapshot(prefix, sharedPackages);
//                  add d.rows in order (cellText() of each of the row's
//                  cellCount() columns); set the box / check box of each
//                  setting whose value is set (d.text(), d.option()), in the
//                  order of kIdeSettings, without storing; then show each of
//                  d.hiveProblems in the error box, and d.status's failure
//                  when there is one.
//   Row change:    loadSelectedEnabled(rowCount, the row's Status cell)
//                  for LoadKnownPackBtn, ModifyKnownPackBtn, RemoveKnownPackBtn.
//   Load Selected: knownPackageFile(prefix, Location cell, Name cell) gives
//                  the Unix path to load, or nothing (do nothing then).
//   Box changes:   writeIdeText(prefix, IdeSetting::DefaultPackage,
//                  defaultPackageFileName(prefix, text)); the other boxes
//                  writeIdeText with the text; check boxes writeIdeOption
//                  with 1 or 0. A failed write goes to the error box.
//   Browse/drop:   quotedFileName(prefix.windowsPath(unixPath)) is the text
//                  to put in DefPackFilenameEdit.

#include "package/PackageFileText.h"
#include "platform/WinePrefix.h"
#include "settings/IdeSettings.h"
#include "util/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

// Status of a known package: 0 under "Known Packages" only, 1 under both
// keys, 2 under "Disabled Packages" only.
enum KnownPackageStatus : int { StatusOn = 0, StatusOff = 1, StatusLost = 2 };
extern const char* const StatusTexts[3]; // "On", "Off", "Lost"

// The columns of the known packages' list, as the System page and
// quillon-cli settings show them.
enum class KnownPackageColumn : int {
    Name,
    Status,
    Description,
    Type,
    Shared,
    Location,
    Size,
    Modified,
    Created,
    LastAccess,
    TotLinks,
};
inline constexpr int kKnownPackageColumnCount = 11;
// "Name", "Status", ..., "Last Access", "TotLinks"; by KnownPackageColumn.
extern const char* const KnownPackageColumnTitles[kKnownPackageColumnCount];
// Size and TotLinks, whose numbers are aligned to the right.
bool isNumberColumn(KnownPackageColumn column);

struct KnownPackageRow {
    QString path; // the value name as stored in the registry
    int status = StatusOn;
    QString description; // the value's data
    FileRowTexts file;   // name, location, type, shared, facts

    QString caption() const { return file.name; }
    // The columns that have a cell: Name to Location, then (when the file
    // could be opened) Size to TotLinks.
    int cellCount() const;
    // A column's text; empty for a column without a cell.
    QString cellText(KnownPackageColumn column) const;
    // The cells after Name.
    QStringList subItems() const;
};

// One row: the type probe and the shared test, then the file's facts. The
// path is shown as stored; the file is reached through the prefix's drives
// (a path that cannot be mapped is a file that cannot be opened).
KnownPackageRow addKnownPackageItem(WinePathMapper& mapper, const QStringList& sharedPackages, const QString& path,
                                    const QString& description, int status);

// Everything the start-up fill reads, in the fill's order. A failure ends the
// fill where it happens: the values after it stay unset (the controls keep
// their initial state) and status holds the failure. A failure while
// reading the package lists leaves rows empty and sharedPackages unread.
struct IdeSettingsSnapshot {
    QList<KnownPackageRow> rows; // "Known Packages" order, then the "Lost" ones
    // By IdeSetting: the text settings' values, and the option settings'
    // (a check box is checked when not 0).
    std::array<std::optional<QString>, kIdeSettingCount> texts;
    std::array<std::optional<int32_t>, kIdeSettingCount> options;
    const std::optional<QString>& text(IdeSetting setting) const { return texts[static_cast<size_t>(setting)]; }
    const std::optional<int32_t>& option(IdeSetting setting) const { return options[static_cast<size_t>(setting)]; }
    // How the fill ended: the failure that stopped it, if any.
    Status status;
    // What is wrong with a registry file that exists but could not be read
    // (UTF-8, registryProblems); the fill reads such a file as empty.
    std::vector<std::string> hiveProblems;
};

// The start-up fill: reads the package lists, appends the shared packages
// to sharedPackages, builds the rows, reads the seven settings. Writes
// nothing to the registry. Each registry file is read and parsed once for
// the whole fill, as long as it does not change meanwhile.
IdeSettingsSnapshot readIdeSettingsSnapshot(const WinePrefix& prefix, QStringList& sharedPackages);

// "Load Selected" is enabled when the list has rows and the row's status
// text is not "Lost" (ignoring case).
bool loadSelectedEnabled(int rowCount, const QString& statusText);

// The Unix path of location + caption when it names an existing file (not a
// folder); nothing when the caption is empty or no such file exists.
std::optional<std::string> knownPackageFile(const WinePrefix& prefix, const QString& location, const QString& caption);

// The file name that the default package box stores for its text: the whole
// text when it names an existing file (a Windows path through the prefix, or
// a Unix path starting with "/"); otherwise the text's first word read as a
// command line (leading blanks, control characters and empty "" pairs
// skipped; a double quote runs to the next one, blanks included; the quotes
// dropped). May be empty.
QString defaultPackageFileName(const WinePrefix& prefix, const QString& text);

// A chosen or dropped file name as the box shows it: in double quotes when
// it contains a blank.
QString quotedFileName(const QString& fileName);

} // namespace quillon
