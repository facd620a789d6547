#pragma once
// Which compiler version built a package. The package information table
// does not say; the number does, that the runtime packages carry in their
// file names (rtl70.bpl, vcl160.bpl; Delphi 3 wrote vcl30 without the
// extension). A package that requires nothing (the vendor's base package,
// rtl or vcl30, itself) is named by what it holds: the vendor's version
// resource states its product's version, and from Delphi XE2 on its units
// have dotted names (System.SysUtils). Only when it holds nothing that
// tells, the library suffix of its own file name names it; a file renamed
// after another version (rtl160.bpl as rtl70.bpl) is named by its contents
// and the name it carries. Products that share a number are told apart by
// the package flags' producer bits (Delphi or C++Builder) and, for Delphi
// 2006 and 2007, by the PE file header's time stamp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

struct VersionInfo; // platform/VersionInfoTree.h

struct CompilerVersion {
    int number = 0;   // the package version number, e.g. 70, 160
    std::string text; // "Delphi 7", "C++Builder XE2", "package version 330"
    bool operator==(const CompilerVersion&) const = default;
};

// The time stamp that Delphi 4 to 2006 write into every package's PE file
// header in place of the link time (1992-06-19); Delphi 2007 and later
// write the link time.
inline constexpr uint32_t FixedLinkTimeStamp = 0x2A425E19;

// What tells apart the products that share a package version number:
// C++Builder packages carry the producer bits for C++Builder, and Delphi
// 2007 kept the package names of 2006 (version 100) but stamps its
// packages with the link time.
struct ProductMarks {
    bool cppBuilder = false;             // the flags' producer bits say C++Builder
    std::optional<uint32_t> peTimeStamp; // the PE file header's; nullopt: not known
};

// The product name for a package version number ("Delphi XE2" for 160,
// "C++Builder 4" for 40 with C++Builder's mark); "package version NNN" for
// a number not in the table, "C++Builder (package version NNN)" for a
// C++Builder package of a number no C++Builder had (70 was Delphi 7 only).
// Version 100 is Delphi 2006 with the fixed time stamp or none known,
// Delphi 2007 with any other.
std::string compilerText(int number, const ProductMarks& marks = {});

// The version number that a required package name carries: the trailing
// digits of a name that starts with "rtl" or "vcl" (letter case ignored,
// ".bpl" or ".dpl" left off), e.g. 70 for "vclx70.bpl"; nullopt otherwise.
std::optional<int> runtimeNumberOf(std::string_view requiredName);

// What a package that requires nothing holds that tells its compiler.
struct HeldMarks {
    // The file version that the vendor's version resource states (major,
    // minor): 7.0 for Delphi 7, 16.0 for XE2, 11.0 for Delphi 2007.
    std::optional<std::pair<uint16_t, uint16_t>> vendorFileVersion;
    // A contained unit of the System namespace (System.SysUtils): XE2 or
    // later.
    bool dottedUnitNames = false;
};

// The file version of info when it is the compiler vendor's: a string
// table's CompanyName names Borland, CodeGear or Embarcadero; the version
// is the fixed part's, else that table's FileVersion text ("16.0.4504").
std::optional<std::pair<uint16_t, uint16_t>> vendorFileVersion(const VersionInfo& info);

// Whether a contained unit name belongs to the System namespace of XE2 and
// later ("System.SysUtils", letter case ignored).
bool isDottedSystemUnit(std::string_view unitName);

// The product whose vendor packages state the file version major.minor:
// the package version number times ten (16.0 is 160, Delphi XE2), but 11.0
// for Delphi 2007 (package version 100); nullopt for a version no product
// states.
std::optional<CompilerVersion> compilerOfFileVersion(uint16_t major, uint16_t minor, const ProductMarks& marks = {});

// The compiler of a package: from its required packages (an rtl name before
// a vcl name, an exact rtlNN or vclNN before the others, then table order).
// When it requires nothing, from what it holds: the vendor's file version,
// else dotted unit names, which tell XE2 or later ("Delphi XE2 or later",
// number 160, unless the file name tells a later one); else from the digits
// by which its file's base name (fileName without folder and extension)
// extends its own name. Where that file name tells another product than
// the contents, the text says both: "Delphi XE2 (file named like Delphi
// 7)". nullopt when nothing tells. The marks choose among the products of a
// number.
std::optional<CompilerVersion> compilerOf(const std::vector<std::string_view>& required,
                                          std::optional<std::string_view> ownName, std::string_view fileName,
                                          const ProductMarks& marks = {}, const HeldMarks& held = {});

// Whether packageName (without library suffix and extension, letter case
// ignored) is one of the compiler vendor's own packages, such as rtl, vcl,
// dbrtl or designide: the packages whose file names carry the compiler's
// version number as library suffix (vcl70.bpl is package vcl).
bool isVendorPackage(std::string_view packageName);

// The product that wrote a compiled unit of Delphi 2007 or later, from the
// top byte of the unit's 32-bit magic ($12 Delphi 2007 ... $24 Delphi 12
// Athens); nullopt for a byte no such product writes. The number is the
// package version number of that product (100 for Delphi 2007, which kept
// the 2006 package names).
std::optional<CompilerVersion> compilerOfUnitFormat(uint8_t formatByte);

} // namespace quillon
