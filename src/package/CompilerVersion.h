#pragma once
// Which compiler version built a package. The package information table
// does not say; the number does, that the runtime packages carry in their
// file names (rtl70.bpl, vcl160.bpl; Delphi 3 wrote vcl30 without the
// extension), and for a package that requires nothing (as the runtime
// packages themselves) the library suffix of its own file name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct CompilerVersion {
    int number = 0;   // the package version number, e.g. 70, 160
    std::string text; // "Delphi 7", "Delphi XE2", "package version 330"
    bool operator==(const CompilerVersion&) const = default;
};

// The product name for a package version number ("Delphi XE2" for 160);
// "package version NNN" for a number not in the table.
std::string compilerText(int number);

// The version number that a required package name carries: the trailing
// digits of a name that starts with "rtl" or "vcl" (letter case ignored,
// ".bpl" or ".dpl" left off), e.g. 70 for "vclx70.bpl"; nullopt otherwise.
std::optional<int> runtimeNumberOf(std::string_view requiredName);

// The compiler of a package: from its required packages (an rtl name before
// a vcl name, an exact rtlNN or vclNN before the others, then table order);
// when it requires nothing, from the digits by which its file's base name
// (fileName without folder and extension) extends its own name; nullopt
// when neither tells.
std::optional<CompilerVersion> compilerOf(const std::vector<std::string_view>& required,
                                          std::optional<std::string_view> ownName, std::string_view fileName);

// The product that wrote a compiled unit of Delphi 2007 or later, from the
// top byte of the unit's 32-bit magic ($12 Delphi 2007 ... $24 Delphi 12
// Athens); nullopt for a byte no such product writes. The number is the
// package version number of that product (100 for Delphi 2007, which kept
// the 2006 package names).
std::optional<CompilerVersion> compilerOfUnitFormat(uint8_t formatByte);

} // namespace quillon
