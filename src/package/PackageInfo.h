#pragma once
// The package information table ("PACKAGEINFO", an RCDATA resource):
//   u32 flags
//   i32 requires count, then per required package: hash byte, name, NUL
//   i32 contains count, then per unit: unit flags byte, hash byte, name, NUL
// Little-endian, no padding. The walk stops at the end of the resource and
// keeps what it read; it never reads beyond.

#include "platform/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

namespace PackageFlag {
constexpr uint32_t NeverBuild = 0x00000001;
constexpr uint32_t DesignOnly = 0x00000002;
constexpr uint32_t RunOnly = 0x00000004;
constexpr uint32_t ModuleTypeMask = 0xC0000000;
constexpr uint32_t PackageModule = 0x40000000;
constexpr uint32_t LibraryModule = 0x80000000;
} // namespace PackageFlag

// Six elements, element i stored as bit i: 0 main unit, 1 package unit,
// 2 weak unit, 3 original weak unit, 4 implicit unit, 5 weak package unit
// (unit flags 0x02 or 0x04).
using UnitFlagSet = uint8_t;
UnitFlagSet unitFlagSetFromByte(uint8_t unitFlags);
inline bool hasElement(UnitFlagSet s, int element)
{
    return (s >> element) & 1;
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
PackageTypeSet GetPackageType(const std::string& fileName);

} // namespace quillon
