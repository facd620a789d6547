#pragma once
// How quillon-cli shows one compiled unit: as JSON, or as a Pascal outline
// of its interface.

#include "dpk/PackageUnitImages.h"
#include "units/DcuReader.h"

#include <optional>
#include <string>

namespace quillon::cli {

// The unit as one JSON object (with a line break at the end): unit,
// compiler, platform, magic, compiled, sources, interfaceUses,
// implementationUses, declarations, complete and problem.
std::string unitJson(const DcuUnit& unit);

// The unit's interface as Pascal: "unit X;", comments with its compiler,
// platform and sources, the interface section with every declaration,
// "implementation" with its uses clause, and "end." (or where the reading
// stopped).
std::string unitOutline(const DcuUnit& unit);

// One declaration as Pascal (units/UnitPascal.h, declarationText), or
// nothing when the unit declares no such name.
std::optional<std::string> unitDeclaration(const DcuUnit& unit, const std::string& name);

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
