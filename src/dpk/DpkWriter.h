#pragma once
// Package source text (.dpk) as the package's compiler reads it: a header
// comment, the package line, a fixed block of compiler directives, the image
// base, the library suffix, the description and usage and build directives,
// the requires and contains lists, and "end.". Every line is ended by CR LF
// (the last one too). The text is 8-bit in the ANSI code page, or UTF-8
// after a byte-order mark for packages of Delphi 2009 on (see DpkText).
//
// Two sources: the loaded package, from what the window holds for it
// (DplSourceInputs), and a compiled package file (.dcp).

#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "dpk/PackageSourceNames.h"
#include "util/Result.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

class LoadedPackage;
class WinePrefix;

// The first header line and the credit line after it.
inline constexpr const char* DpkHeaderTitle = "// Rebuilt by Quillon v0.3beta";
inline constexpr const char* DpkHeaderCredit = "// Written by Quillon, the Delphi 3 package inspector for Linux";

// The locale's short date format and its long time format without any time
// zone part (both in Qt's format syntax; the time format is the one the
// file facts use, util/LocaleText.h).
QString dpkDateFormat(const QLocale& locale);
QString dpkTimeFormat(const QLocale& locale);

// How the text is encoded: 8-bit in the ANSI code page, as every compiler
// reads a source without byte-order mark; or UTF-8 after a byte-order mark,
// for packages whose names are UTF-8 (Delphi 2009 on), which the compilers
// of those versions read as such.
enum class DpkText : uint8_t { Ansi, Utf8 };

// The byte-order mark that opens a UTF-8 text.
inline constexpr const char* Utf8ByteOrderMark = "\xEF\xBB\xBF";

// The seven header lines (the last one empty), each ended by CR LF, with the
// date and time given. sourceFileName is a path as the file system gives it
// (UTF-8); it is written unchanged apart from the code page.
std::string buildDpkHeaderAt(const std::string& sourceFileName, const QDate& date, const QTime& time,
                             const QLocale& locale, DpkText encoding = DpkText::Ansi);

// The same with today's date and the current time (the clock is read once
// for each) in the formats of the user's locale.
std::string buildDpkHeader(const std::string& sourceFileName, DpkText encoding = DpkText::Ansi);

// What the package source of the loaded package is made from: what the
// General Info and Classes pages hold at the moment of the call.
struct DplSourceInputs {
    std::string sourceFileName; // the loaded module's file name, as loaded (UTF-8)
    std::string packageName;    // for the package line; empty: the file's base name
    std::string libSuffix;      // empty: no {$LIBSUFFIX} line
    // Utf8: the names, the description and the package name are UTF-8 and
    // so is the text; else they are ANSI bytes.
    DpkText encoding = DpkText::Ansi;
    uint64_t baseAddress = 0; // the module's base address
    std::string description;  // empty: no description line
    bool designOnly = false;
    bool runOnly = false;
    bool neverBuild = false;
    std::vector<std::string> requiredPackages; // package names, in the list's order
    std::vector<std::string> containedUnits;   // in the list's order
};

// The whole package source of the loaded package. The package name is
// packageName, or the source file name without folder and extension.
std::string buildDpkFromPackage(const DplSourceInputs& inputs);

// The inputs as the window holds them for a loaded package: its
// description, its flags, the required packages and the pure units (without
// the main unit and SysInit), both in the order of their sorted list boxes.
// baseAddress is where the module counts as loaded, its image base.
// The package line is the package's own name with its library suffix (or
// the main unit's spelling of the file's base name), the required packages
// are named as packages: a required file found beside the package or in the
// Wine prefix's system folder by its own name (see PackageSourceNames.h).
// Names and description are UTF-8 for a package whose names are.
// The same with the given lookup of required package files.
DplSourceInputs dplSourceInputs(const LoadedPackage& package, const OwnNameLookup& lookup);

// Looks up a required package file as the loader would find it: in the
// package's own folder, then in prefix's system folder for the package's
// platform; file names match ignoring case. Gives the found package's own
// name; nullopt when none is found or it cannot be read as a package.
OwnNameLookup requiredPackageLookup(const LoadedPackage& package, const WinePrefix& prefix);

// The package source of a compiled package that was read already (its
// contained units as the source names them: see leaveOutUnitNamedLikeFile).
// dcpFileName goes into the header; packageName (UTF-8) into the package line.
std::string buildDpkFromDcpContents(const DcpContents& contents, const std::string& dcpFileName,
                                    const std::string& packageName);

// The name for the package line of a compiled package's source: the
// package's own name where the file stores it (the extended form), else
// fallback.
std::string dcpPackageName(const DcpContents& contents, const std::string& fallback);

// Reads the compiled package dcpFileName and returns the package source to
// be saved as dpkFileName, without the unit named like dcpFileName. The
// package name is the one the file stores, or else dpkFileName's name
// without folder and extension. Writes nothing. Fails as
// readCompiledPackage does (withCompiledPackageMessage gives the text to
// show).
Result<std::string> buildDpkFromDcp(const std::string& dcpFileName, const std::string& dpkFileName);

// Stores a package source text as the complete content of fileName: the old
// file stays as it was unless the new one is wholly written. Fails with
// "Cannot create file %s".
Status writeDpkFile(const std::string& fileName, const std::string& text);

} // namespace quillon
