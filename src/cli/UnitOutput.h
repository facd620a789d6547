#pragma once
// How quillon-cli shows one compiled unit: as JSON, or as a Pascal outline
// of its interface.

#include "dpk/PackageUnitImages.h"
#include "units/DcuReader.h"

#include <string>

namespace quillon::cli {

// The unit as one JSON object (with a line break at the end): unit,
// compiler, platform, magic, compiled, sources, interfaceUses,
// implementationUses, declarations, complete and problem.
std::string unitJson(const DcuUnit& unit);

// The unit as a Pascal outline: "unit X;", a comment with its compiler,
// platform and sources, "interface", the uses clause and one line per
// declaration, then the implementation's uses clause.
std::string unitOutline(const DcuUnit& unit);

// The exit code for a unit read: 0 when the walk reached the end, 2 when
// it stopped early.
int unitExitCode(const DcuUnit& unit);

// "2008-01-30T13:52:00" for a DOS date and time; an impossible one gives
// the fields as they are stored.
std::string dosTimeText(uint32_t dosTime);

// The compiled units of the package at path; a file that cannot be read or
// is no compiled package ends the command (thrown as quillon::Error).
PackageUnitImages packageUnitImages(const std::string& path);

} // namespace quillon::cli
