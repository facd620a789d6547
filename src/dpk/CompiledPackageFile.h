#pragma once
// A compiled package file (.dcp) as the package source and the command-line
// tool take it: read piecewise from the file by the compiled package reader
// (dcp/CompiledPackageReader.h), the contained unit named like the file left
// out, and the messages shown when the file cannot be read.

#include "dcp/CompiledPackageReader.h"
#include "util/Result.h"

#include <string>

namespace quillon {

// Reads the compiled package file fileName, a window at a time at the
// offsets its layout names (a huge file costs only what the walk visits).
// Fails with the file named: of kind FileAccess when it cannot be opened or
// read (a folder, a pipe, a read error), else as the reader fails for a
// file it refuses. The file may be shortened while it is read: a short read
// ends the bytes there, as if the file had been that long. Every contained
// unit is kept: see leaveOutUnitNamedLikeFile.
Result<DcpContents> readCompiledPackage(const std::string& fileName);

// Leaves out of contents.containedUnits the unit named like the compiled
// package file (fileName without folder and extension), compared ignoring
// case in the user's locale: a package source cannot contain a unit of the
// package's own name. Only the first and the counted forms name such a
// unit; the extended form's contains clause is taken as it is.
void leaveOutUnitNamedLikeFile(DcpContents& contents, const std::string& fileName);

// The failure of readCompiledPackage or buildDpkFromDcp as the window and
// the command-line tool show it: "Cannot open file %s" with the path for a
// file that cannot be opened or read, else "%s is not a compiled package
// that Quillon can read (%s)" with the file's name and the reason. Its kind,
// file and offset stay.
Failure withCompiledPackageMessage(Failure failure);

} // namespace quillon
