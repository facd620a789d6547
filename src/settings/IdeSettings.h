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
//     "Add to Package"  AddToPackageName     default package
//     "Library"         SearchPath, PackageDLLOutputDir, PackageDCPOutputDir
//     "Compiling"       ShowPackageDetails, WarnOnPackageRebuild
//     "Debugging"       DetailedExceptions, FlyOverWatches, EnableCPU
//                       (options: strings that hold an integer)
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
//   reads; RegistryProblems says what is wrong with it.
// Failures are quillon::Error with the message in UTF-8. Texts are kept as
// Unicode (QString), as the registry holds them.

#include "platform/WinePrefix.h"
#include "platform/WineRegistry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// Opens the IDE key in a context rooted at HKEY_CURRENT_USER, one step at a
// time; true when all four steps succeed, otherwise no key stays open.
bool OpenDelphiKey(RegistryContext& context);
// The same for HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion.
bool OpenCurrentVersionKey(RegistryContext& context);

// The value names of "Known Packages" replace names' content; their data is
// appended to descriptions in the same order. A failure (a value that is not
// a string) ends the read; what was read before it stays in the lists.
void ReadKnownPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions);
void ReadDisabledPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions);

QString ReadAddToPackageName(const WinePrefix& prefix);
QString ReadSearchPath(const WinePrefix& prefix);
QString ReadPackageDLLOutputDir(const WinePrefix& prefix);
QString ReadPackageDCPOutputDir(const WinePrefix& prefix);
void WriteAddToPackageName(const WinePrefix& prefix, const QString& text);
void WriteSearchPath(const WinePrefix& prefix, const QString& text);
void WritePackageDLLOutputDir(const WinePrefix& prefix, const QString& text);
void WritePackageDCPOutputDir(const WinePrefix& prefix, const QString& text);

// valueName: "ShowPackageDetails" or "WarnOnPackageRebuild" (Compiling);
// "DetailedExceptions", "FlyOverWatches" or "EnableCPU" (Debugging).
int32_t ReadCompilingOption(const WinePrefix& prefix, const QString& valueName);
int32_t ReadDebuggingOption(const WinePrefix& prefix, const QString& valueName);
// Stores the integer's decimal text.
void WriteCompilingOption(const WinePrefix& prefix, const QString& valueName, int32_t value);
void WriteDebuggingOption(const WinePrefix& prefix, const QString& valueName, int32_t value);

// The value names of SharedDLLs replace names' content.
void ReadSharedDLLs(const WinePrefix& prefix, QStringList& names);
// Appends the SharedDLLs names whose extension is ".dpl" (ignoring case) to
// sharedPackages, unchanged and in the key's order; does not clear it.
void ReadSharedPackages(const WinePrefix& prefix, QStringList& sharedPackages);

// What is wrong with user.reg and system.reg, in that order, for each one
// that exists but cannot be read (see HiveFile); empty when both are fine
// or absent.
std::vector<std::string> RegistryProblems(const WinePrefix& prefix);

// The integer rule of the options; throws the invalid-integer failure.
int32_t StrToInt(const QString& text);

} // namespace quillon
