#pragma once
// IdeSettings: the Delphi 3 IDE's settings in the registry, the only code that
// touches the registry. A flat set of operations: each opens its own
// registry context on the Wine prefix's files, reads or writes one setting
// or one list, and releases the context before it returns; nothing is kept
// between calls, so every call sees the registry as it is now.
//
// Where the settings live:
//   IDE key          HKEY_CURRENT_USER\SOFTWARE\Borland\Delphi\3.0
//     "Known Packages", "Disabled Packages"   value name = package file path,
//                                            data = description (read only)
//     the settings of one value each (texts, and options: strings that hold
//     an integer), under the subkeys that kIdeSettings names
//   Shared-file key  HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs
//                    (value names only, read only);
//                    the IDE is a 32-bit program, so in a 64-bit prefix the
//                    key below Software\Wow6432Node is read, and the native
//                    one where that does not exist.
//
// Rules:
// - A key is opened only if it exists; no key is ever created. A key that
//   cannot be opened counts as absent, without a message: lists stay
//   untouched, a text reads as "", an option as 0, a write does nothing.
// - Reading a text: a missing value or empty data reads as ""; REG_SZ and
//   REG_EXPAND_SZ read up to the first zero (never expanded); any other type
//   fails with "Invalid data type for '%s'" (the value name).
// - Reading an option: the text must hold an integer (optional leading
//   blanks, then an optional sign and decimal digits within the signed 32-bit
//   range, or "$" and one to eight hex digits, nothing after); otherwise,
//   the empty text included, "'%s' is not a valid integer value" (the text).
// - Writing stores a REG_SZ; a refused write (a wineserver runs for the
//   prefix, another writer keeps the file locked, the file cannot be
//   replaced, or user.reg exists but could not be read) fails with
//   "Failed to set data for '%s'" (the value name).
// - A registry file that exists but cannot be read (a folder, a pipe, a file
//   over the size limit, not a Wine registry file) has no keys for the
//   reads; registryProblems says what is wrong with it.
// Nothing here throws: a read returns a Result, a write a Status. A value
// that cannot be taken is ErrorKind::InvalidValue; a refused write has the
// kind the registry gave it (Busy for a running wineserver or a held lock,
// FileAccess for a file that cannot be read or replaced). Messages are in
// UTF-8, one line. Texts are kept as Unicode (QString), as the registry holds
// them.

#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"
#include "util/Result.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// Opens the IDE key in a context rooted at HKEY_CURRENT_USER, one step at a
// time; true when all four steps succeed, otherwise no key stays open.
bool openDelphiKey(RegistryContext& context);
// The same for HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion.
bool openCurrentVersionKey(RegistryContext& context);

// The settings of one value each, in the order the System page's start-up
// fill reads them; kIdeSettings says where each one lives.
enum class IdeSetting : uint8_t {
    DefaultPackage,
    DllOutputDir,
    DcpOutputDir,
    SearchPath,
    WarnOnPackageRebuild,
    ShowPackageDetails,
    DetailedExceptions,
    FlyOverWatches,
    EnableCPU,
};
inline constexpr size_t kIdeSettingCount = 9;

// A text holds a string; an option holds an integer in a string.
enum class IdeSettingType : uint8_t { Text, Option };

// The one table of the settings' names: where each lives, its type, and the
// names the command-line tool shows it by.
struct IdeSettingInfo {
    IdeSetting setting;
    IdeSettingType type;
    const char* subkey;    // below the IDE key
    const char* valueName; // the registry value name
    const char* caption;   // quillon-cli settings' text output ("Default package")
    const char* jsonKey;   // quillon-cli settings --json ("defaultPackage")
};
// By IdeSetting.
inline constexpr IdeSettingInfo kIdeSettings[kIdeSettingCount] = {
    {IdeSetting::DefaultPackage, IdeSettingType::Text, "Add to Package", "AddToPackageName", "Default package",
     "defaultPackage"},
    {IdeSetting::DllOutputDir, IdeSettingType::Text, "Library", "PackageDLLOutputDir", "Package DLL output folder",
     "dllOutput"},
    {IdeSetting::DcpOutputDir, IdeSettingType::Text, "Library", "PackageDCPOutputDir", "Package DCP output folder",
     "dcpOutput"},
    {IdeSetting::SearchPath, IdeSettingType::Text, "Library", "SearchPath", "Library search path", "searchPath"},
    {IdeSetting::WarnOnPackageRebuild, IdeSettingType::Option, "Compiling", "WarnOnPackageRebuild",
     "WarnOnPackageRebuild", "WarnOnPackageRebuild"},
    {IdeSetting::ShowPackageDetails, IdeSettingType::Option, "Compiling", "ShowPackageDetails", "ShowPackageDetails",
     "ShowPackageDetails"},
    {IdeSetting::DetailedExceptions, IdeSettingType::Option, "Debugging", "DetailedExceptions", "DetailedExceptions",
     "DetailedExceptions"},
    {IdeSetting::FlyOverWatches, IdeSettingType::Option, "Debugging", "FlyOverWatches", "FlyOverWatches",
     "FlyOverWatches"},
    {IdeSetting::EnableCPU, IdeSettingType::Option, "Debugging", "EnableCPU", "EnableCPU", "EnableCPU"},
};

namespace ide_settings_detail {
constexpr bool inOrder()
{
    for (size_t i = 0; i < kIdeSettingCount; ++i)
        if (static_cast<size_t>(kIdeSettings[i].setting) != i)
            return false;
    return true;
}
} // namespace ide_settings_detail
static_assert(ide_settings_detail::inOrder(), "kIdeSettings is indexed by IdeSetting");

inline const IdeSettingInfo& ideSettingInfo(IdeSetting setting)
{
    return kIdeSettings[static_cast<size_t>(setting)];
}

// The value names of "Known Packages" replace names' content; their data is
// appended to descriptions in the same order. A failure (a value that is not
// a string) ends the read; what was read before it stays in the lists.
Status readKnownPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions);
Status readDisabledPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions);

// A text setting's value, and the write of a new one.
Result<QString> readIdeText(const WinePrefix& prefix, IdeSetting setting);
Status writeIdeText(const WinePrefix& prefix, IdeSetting setting, const QString& text);
// An option setting's value, and the write of a new one (its decimal text).
Result<int32_t> readIdeOption(const WinePrefix& prefix, IdeSetting setting);
Status writeIdeOption(const WinePrefix& prefix, IdeSetting setting, int32_t value);

// The value names of SharedDLLs replace names' content.
void readSharedDLLs(const WinePrefix& prefix, QStringList& names);
// Appends the SharedDLLs names whose extension is ".dpl" (ignoring case) to
// sharedPackages, unchanged and in the key's order; does not clear it.
void readSharedPackages(const WinePrefix& prefix, QStringList& sharedPackages);

// What is wrong with user.reg and system.reg, in that order, for each one
// that exists but cannot be read (see HiveFile); empty when both are fine
// or absent.
std::vector<std::string> registryProblems(const WinePrefix& prefix);

// The integer rule of the options; fails with the invalid-integer failure.
Result<int32_t> StrToInt(const QString& text);

} // namespace quillon
