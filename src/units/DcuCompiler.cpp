/*
 * Tells from the first four bytes of a compiled unit which compiler made it and for which
 * platform. The identifyDcu overload for bytes loads them into a number and passes it to the
 * other, which looks it up in the exact tables and then, for newer compilers, splits it into a
 * version and a platform byte. The exact tables must come first, since some of their magics also
 * fit the split pattern. The naming functions and is64Bit work on the resulting format and
 * platform and keep no state.
 */
#include "units/DcuCompiler.h"

#include <cstring>

namespace quillon {

namespace {

// The fixed magics of Delphi 2 to XE.
struct FixedMagic {
    uint32_t magic;
    DcuFormat format;
};

// Matched on the whole number. A format may have several magics, as D7 has three, and each one
// found here is reported as Win32.
constexpr FixedMagic kFixedMagics[] = {
    {0x50505348, DcuFormat::D2},    {0x44518641, DcuFormat::D3},    {0x4768A6D8, DcuFormat::D4},
    {0xF21F148B, DcuFormat::D5},    {0x0E0000DD, DcuFormat::D6},    {0x0E8000DD, DcuFormat::D6},
    {0x0F0000DF, DcuFormat::D7},    {0x0F8000DF, DcuFormat::D7},    {0xFF0000DF, DcuFormat::D7},
    {0x1100000D, DcuFormat::D2005}, {0x11800009, DcuFormat::D2005}, {0x12000023, DcuFormat::D2006},
    {0x14000039, DcuFormat::D2009}, {0x15000045, DcuFormat::D2010}, {0x1600034B, DcuFormat::XE},
};

// Units of compilers that this program does not read, and what they are.
struct RefusedMagic {
    uint32_t magic;
    // Completes the message "a compiled unit of ...", so it must read as a product name.
    const char* what;
};

// Listed so that these units get a message naming their compiler. Some lie close to accepted ones:
// 0xF21F148C differs from Delphi 5's 0xF21F148B by one.
constexpr RefusedMagic kRefusedMagics[] = {
    {0x10000229, "Delphi 8 for .NET"},
    {0x11000239, "Delphi 2005 for .NET"},
    {0x1200024D, "Delphi 2006 for .NET"},
    {0xF21F148C, "Kylix 1"},
    {0x0E1011DD, "Kylix 2"},
    {0x0E0001DD, "Kylix 2"},
    {0x0F1001DD, "Kylix 3"},
    {0x0F0001DD, "Kylix 3"},
};

struct PlatformByte {
    uint8_t byte;
    DcuPlatform platform;
};

// Several bytes may stand for one platform, as 0x94 and 0x86 do for IOSDevice64, but a byte may
// appear once: the search takes the first match.
constexpr PlatformByte kPlatformBytes[] = {
    {0x03, DcuPlatform::Win32},
    {0x23, DcuPlatform::Win64},
    {0x04, DcuPlatform::MacOS32},
    {0x24, DcuPlatform::MacOS64},
    {0x84, DcuPlatform::MacOSArm64},
    {0x14, DcuPlatform::IOSSimulator},
    {0x88, DcuPlatform::IOSSimulatorArm64},
    {0x76, DcuPlatform::IOSDevice32},
    {0x94, DcuPlatform::IOSDevice64},
    {0x86, DcuPlatform::IOSDevice64},
    {0x77, DcuPlatform::Android32},
    {0x97, DcuPlatform::Android64},
    {0x67, DcuPlatform::Android32},
    {0x87, DcuPlatform::Android64},
    {0x21, DcuPlatform::Linux64},
};

constexpr uint8_t kFirstBuiltVersion = 0x17; // XE2
// Both bounds are inclusive. Raising this one also calls for a DcuFormat value equal to the new
// version byte, a name in dcuCompilerName, and a new wording of the "later than Delphi 13"
// message.
constexpr uint8_t kLastBuiltVersion = 0x25;  // Delphi 13

} // namespace

Result<DcuIdentity> identifyDcu(uint32_t magic)
{
    for (const FixedMagic& m : kFixedMagics) {
        if (m.magic == magic)
            return DcuIdentity{magic, m.format, DcuPlatform::Win32};
    }
    // Must run before the pattern test: 0x1200024D fits the pattern too, and its version 0x12
    // would be reported as not a compiled unit instead of as Delphi 2006 for .NET.
    for (const RefusedMagic& m : kRefusedMagics) {
        if (m.magic == magic)
            return Failure(ErrorKind::Unsupported, std::string("a compiled unit of ") + m.what +
                                                       ", which is not read (magic " + magicText(magic) + ")");
    }
    // The mask requires bits 16 to 23 to be zero and ignores bits 1 and 2 of the lowest byte, so
    // that byte may be 0x49, 0x4B, 0x4D or 0x4F. The platform and version bytes are left out of
    // the test.
    if ((magic & 0x00FF00F9) == 0x49) {
        // For 0x1700034B the version is 0x17 and the platform byte 0x03, which gives XE2 for
        // Win32.
        const auto version = static_cast<uint8_t>(magic >> 24);
        const auto platformByte = static_cast<uint8_t>(magic >> 8);
        // XE's 0x1600034B has the same shape but was already accepted from the fixed table, so a
        // lower version that gets here is no known unit.
        if (version < kFirstBuiltVersion)
            return Failure(ErrorKind::Malformed, "not a compiled unit (magic " + magicText(magic) + ")");
        if (version > kLastBuiltVersion)
            return Failure(ErrorKind::Unsupported,
                           "a compiled unit of a compiler later than Delphi 13 (magic " + magicText(magic) + ")");
        for (const PlatformByte& p : kPlatformBytes) {
            // The version byte itself serves as the DcuFormat value, so the enumerators from XE2
            // on must keep these numbers.
            if (p.byte == platformByte)
                return DcuIdentity{magic, static_cast<DcuFormat>(version), p.platform};
        }
        // The version is in range, so this counts as a real unit that is unsupported, not as
        // malformed data.
        return Failure(ErrorKind::Unsupported,
                       "a compiled unit for a platform not known here (magic " + magicText(magic) + ")");
    }
    return Failure(ErrorKind::Malformed, "not a compiled unit (magic " + magicText(magic) + ")");
}

Result<DcuIdentity> identifyDcu(std::string_view firstBytes)
{
    // Checked before the copy, which reads exactly four bytes; longer input is fine and the rest
    // is ignored.
    if (firstBytes.size() < 4)
        return Failure(ErrorKind::Malformed, "not a compiled unit (shorter than four bytes)").atOffset(0);
    uint32_t magic = 0;
    // Copying avoids an unaligned read. The bytes are taken in the host's order: on a
    // little-endian machine 4B 03 00 17 becomes 0x1700034B, the form the tables use.
    std::memcpy(&magic, firstBytes.data(), 4);
    return identifyDcu(magic);
}

std::string dcuCompilerName(DcuFormat format)
{
    // There is no default label, so a compiler can warn about an enumerator without a name; a
    // value outside the enumerators falls through to the last return.
    switch (format) {
    case DcuFormat::D2:
        return "Delphi 2";
    case DcuFormat::D3:
        return "Delphi 3";
    case DcuFormat::D4:
        return "Delphi 4";
    case DcuFormat::D5:
        return "Delphi 5";
    case DcuFormat::D6:
        return "Delphi 6";
    case DcuFormat::D7:
        return "Delphi 7";
    case DcuFormat::D8:
        return "Delphi 8";
    case DcuFormat::D2005:
        return "Delphi 2005";
    case DcuFormat::D2006:
        return "Delphi 2006/2007";
    case DcuFormat::D2009:
        return "Delphi 2009";
    case DcuFormat::D2010:
        return "Delphi 2010";
    case DcuFormat::XE:
        return "Delphi XE";
    case DcuFormat::XE2:
        return "Delphi XE2";
    case DcuFormat::XE3:
        return "Delphi XE3";
    case DcuFormat::XE4:
        return "Delphi XE4";
    case DcuFormat::XE5:
        return "Delphi XE5";
    case DcuFormat::XE6:
        return "Delphi XE6";
    case DcuFormat::XE7:
        return "Delphi XE7";
    case DcuFormat::XE8:
        return "Delphi XE8";
    case DcuFormat::D10:
        return "Delphi 10 Seattle";
    case DcuFormat::D10_1:
        return "Delphi 10.1 Berlin";
    case DcuFormat::D10_2:
        return "Delphi 10.2 Tokyo";
    case DcuFormat::D10_3:
        return "Delphi 10.3 Rio";
    case DcuFormat::D10_4:
        return "Delphi 10.4 Sydney";
    case DcuFormat::D11:
        return "Delphi 11 Alexandria";
    case DcuFormat::D12:
        return "Delphi 12 Athens";
    case DcuFormat::D13:
        return "Delphi 13 Florence";
    }
    return "Delphi (unit format $" + std::to_string(static_cast<int>(format)) + ")";
}

std::string dcuPlatformName(DcuPlatform platform)
{
    switch (platform) {
    case DcuPlatform::Win32:
        return "Win32";
    case DcuPlatform::Win64:
        return "Win64";
    case DcuPlatform::MacOS32:
        return "macOS 32";
    case DcuPlatform::MacOS64:
        return "macOS 64";
    case DcuPlatform::MacOSArm64:
        return "macOS ARM 64";
    case DcuPlatform::IOSSimulator:
        return "iOS simulator";
    case DcuPlatform::IOSSimulatorArm64:
        return "iOS simulator ARM 64";
    case DcuPlatform::IOSDevice32:
        return "iOS device 32";
    case DcuPlatform::IOSDevice64:
        return "iOS device 64";
    case DcuPlatform::Android32:
        return "Android 32";
    case DcuPlatform::Android64:
        return "Android 64";
    case DcuPlatform::Linux64:
        return "Linux 64";
    }
    return "unknown platform";
}

bool is64Bit(DcuPlatform platform)
{
    switch (platform) {
    case DcuPlatform::Win64:
    case DcuPlatform::MacOS64:
    case DcuPlatform::MacOSArm64:
    case DcuPlatform::IOSSimulatorArm64:
    case DcuPlatform::IOSDevice64:
    case DcuPlatform::Android64:
    case DcuPlatform::Linux64:
        return true;
    // A platform missing from the list above counts as 32-bit without any warning, so a new 64-bit
    // one must be added there.
    default:
        return false;
    }
}

std::string magicText(uint32_t magic)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(8, '0');
    // Fills from the right, lowest four bits first. The string starts as eight zeros and all eight
    // places are written, so small values keep their leading zeros: 0xDD gives 000000DD.
    for (int i = 7; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[magic & 0xF];
        magic >>= 4;
    }
    return out;
}

} // namespace quillon
