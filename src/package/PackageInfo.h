#pragma once
// The package information table ("PACKAGEINFO", an RCDATA resource):
//   u32 flags
//   i32 requires count, then per required package: hash byte, name, NUL
//   i32 contains count, then per unit: unit flags byte, hash byte, name, NUL
//   from Delphi 4 on, in a package module: hash byte, the package's own
//   name (its file's base name without the library suffix), NUL
// then zero padding. Little-endian, no padding between fields. The walk
// stops at the end of the resource and keeps what it read; it never reads
// beyond.

#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

namespace PackageFlag {
constexpr uint32_t NeverBuild = 0x00000001;
constexpr uint32_t DesignOnly = 0x00000002;
constexpr uint32_t RunOnly = 0x00000004;
constexpr uint32_t NoDuplicateCheck = 0x00000008; // Delphi 4 on
constexpr uint32_t ProducerMask = 0x0C000000;     // Delphi 4 on
constexpr int ProducerShift = 26;
constexpr uint32_t ConsumerMask = 0x30000000; // Delphi 4 on
constexpr int ConsumerShift = 28;
constexpr uint32_t ModuleTypeMask = 0xC0000000;
constexpr uint32_t PackageModule = 0x40000000;
constexpr uint32_t LibraryModule = 0x80000000;
// Every bit above has a meaning; the others (20 and 21 are set by XE2 and
// later) are shown as they are, never named.
constexpr uint32_t Named = 0x0000000F | ProducerMask | ConsumerMask | ModuleTypeMask;
} // namespace PackageFlag

// Which compiler made the package, and which may use it (flag bits 26-27
// and 28-29; a Delphi 3 package has zeros there).
enum class PackageProducer : uint8_t { PreDelphi4, Undefined, CppBuilder, Delphi };
enum class PackageConsumer : uint8_t { Compatibility, Delphi, CppBuilder, Undefined };
inline PackageProducer producerOf(uint32_t flags)
{
    return PackageProducer((flags & PackageFlag::ProducerMask) >> PackageFlag::ProducerShift);
}
inline PackageConsumer consumerOf(uint32_t flags)
{
    return PackageConsumer((flags & PackageFlag::ConsumerMask) >> PackageFlag::ConsumerShift);
}
inline uint32_t otherFlagsOf(uint32_t flags)
{
    return flags & ~PackageFlag::Named;
}
// "pre-Delphi 4", "undefined", "C++Builder", "Delphi".
const char* producerText(PackageProducer producer);
// "compatibility", "Delphi", "C++Builder", "undefined".
const char* consumerText(PackageConsumer consumer);

// The six flags a contained unit shows, in the order of the General Info
// page's boxes. A weak package unit is one whose flags byte has 0x02 or 0x04.
enum class UnitFlag : uint8_t { Main, Package, Weak, OriginalWeak, Implicit, WeakPackage };
constexpr int UnitFlagCount = 6;

// A set of UnitFlag, flag f stored as bit f.
using UnitFlagSet = uint8_t;
// The set a unit table's flags byte stands for.
UnitFlagSet unitFlagSetFromByte(uint8_t unitFlags);
inline bool hasFlag(UnitFlagSet s, UnitFlag flag)
{
    return (s >> static_cast<int>(flag)) & 1;
}

// Result of the package type probe: 1 design-only, 2 run-only, 4 never-build
// clear, 8 never-build, 16 a table was read, 32 EXE module type, 64 library
// bit, 128 package bit. 0: no readable table.
using PackageTypeSet = uint8_t;
PackageTypeSet packageTypeFromFlags(uint32_t flags);

struct PackageUnitEntry {
    std::string_view name; // bytes in the file, at most 256 of them
    uint8_t flags = 0;
};

struct PackageInfoTable {
    uint32_t flags = 0;
    std::vector<std::string_view> required; // table order
    std::vector<PackageUnitEntry> contains; // table order
    bool truncated = false;                 // a count ran past the end
    // The own-name entry after the units: only in a package module, only
    // a name of text (no control bytes); a Delphi 3 table has none.
    std::optional<std::string_view> ownName;
};

// Name types passed to the walk's callback.
constexpr int NameTypeContainedUnit = 0;
constexpr int NameTypeRequiredPackage = 1;

using InfoProc = std::function<void(std::string_view name, int nameType, uint8_t unitFlags)>;

// Reads the table in data. Fails only when there are not even four bytes of
// flags; counts that run past the end stop the walk there.
Result<PackageInfoTable> parsePackageInfo(ByteView data);

// The probe: reads a file's table without keeping anything open. Never
// fails: anything unreadable gives the empty set.
PackageTypeSet packageTypeOf(const std::string& fileName);

} // namespace quillon
