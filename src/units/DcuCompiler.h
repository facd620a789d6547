#pragma once
// Which compiler and platform wrote a compiled unit (.dcu), from the 32-bit
// little-endian value at its offset 0 (its magic).
//
// Delphi 2 to XE each wrote their own fixed values. From XE2 on the value is
// built: (magic & 0x00FF00F9) == 0x49, the top byte is the version ($17 XE2
// up to $25 Delphi 13), the second byte the target platform, and the low
// byte $4B (XE2 to XE5) or $4D (XE6 on). The .NET compilers (Delphi 8 and
// the .NET personality of 2005 and 2006) and Kylix wrote units of their own
// kinds, which are told but not read.
//
// The compiler's names are those the program gives packages
// (package/CompilerVersion.h); this layer lies beside the package layer and
// cannot use it, so it keeps the table of unit formats itself, with Delphi 2
// and Delphi 13, which wrote no package the other table knows.

#include "util/Result.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// The unit format of each compiler, in order, as the walk compares them.
// Up to Delphi 8 the number is the Delphi version; from 2005 it is the top
// byte that the magic of 2005 and later holds ($11 2005 ... $25 Delphi 13).
enum class DcuFormat : uint8_t {
    D2 = 2,
    D3 = 3,
    D4 = 4,
    D5 = 5,
    D6 = 6,
    D7 = 7,
    D8 = 8, // .NET only: no native unit has it, but the rules say "D8 on"
    D2005 = 0x11,
    D2006 = 0x12, // Delphi 2006 and 2007 share it
    D2009 = 0x14,
    D2010 = 0x15,
    XE = 0x16,
    XE2 = 0x17,
    XE3 = 0x18,
    XE4 = 0x19,
    XE5 = 0x1A,
    XE6 = 0x1B,
    XE7 = 0x1C,
    XE8 = 0x1D,
    D10 = 0x1E,
    D10_1 = 0x1F,
    D10_2 = 0x20,
    D10_3 = 0x21,
    D10_4 = 0x22,
    D11 = 0x23,
    D12 = 0x24,
    D13 = 0x25,
};

enum class DcuPlatform : uint8_t {
    Win32,
    Win64,
    MacOS32,
    MacOS64,
    MacOSArm64,
    IOSSimulator,
    IOSSimulatorArm64,
    IOSDevice32,
    IOSDevice64,
    Android32,
    Android64,
    Linux64,
};

struct DcuIdentity {
    uint32_t magic = 0;
    DcuFormat format = DcuFormat::D7;
    DcuPlatform platform = DcuPlatform::Win32;
    bool operator==(const DcuIdentity&) const = default;
};

// The compiler and platform of a magic. A .NET or Kylix unit fails as
// Unsupported ("a compiled unit of Delphi 8 for .NET, which is not read"),
// any other value as Malformed ("not a compiled unit (magic 12345678)").
Result<DcuIdentity> identifyDcu(uint32_t magic);

// The same from the first four bytes of a file (fewer than four: Malformed).
Result<DcuIdentity> identifyDcu(std::string_view firstBytes);

// "Delphi 7", "Delphi 2006/2007", "Delphi 10.3 Rio", "Delphi 13 Florence".
std::string dcuCompilerName(DcuFormat format);
// "Win32", "Win64", "macOS 64", "iOS device 64", "Android 32", "Linux 64".
std::string dcuPlatformName(DcuPlatform platform);
// Whether the platform's pointers are 64 bits wide.
bool is64Bit(DcuPlatform platform);
// The magic as the file's first four bytes read little-endian, in eight
// upper-case hexadecimal digits ("0F0000DF").
std::string magicText(uint32_t magic);

// Whether a format is at least another: the rules of the walk say "from
// Delphi 2009 on".
constexpr bool atLeast(DcuFormat format, DcuFormat from)
{
    return static_cast<uint8_t>(format) >= static_cast<uint8_t>(from);
}

} // namespace quillon
