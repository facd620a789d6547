// quillon-cli unit: what a compiled unit (.dcu) tells of itself: its
// compiler and platform, sources, uses lists and the declarations of its
// interface. Exit 0 when it reads whole, 2 when in part, 1 when the file is
// not a compiled unit this program reads.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/UnitOutput.h"
#include "platform/WholeFile.h"
#include "units/DcuReader.h"
#include "util/Error.h"
#include "util/PathText.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

int printUnit(const DcuUnit& unit, bool json)
{
    const std::string out = json ? unitJson(unit) : unitOutline(unit);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return unitExitCode(unit);
}

int runUnit(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    const std::string& file = arguments.onlyFile();
    auto whole = WholeFile::open(file);
    if (!whole)
        throw Error(Failure(ErrorKind::FileAccess, "Cannot open file " + file).inFile(file));
    const ByteView bytes((*whole)->data(), (*whole)->size());
    Result<DcuUnit> unit = readDcu(bytes);
    if (!unit) {
        Failure f = std::move(unit.failure());
        f.what = std::string(extractFileName(file)) + " is not a compiled unit that Quillon can read (" + f.what + ")";
        throw Error(std::move(f).inFile(file));
    }
    return printUnit(*unit, json);
}

const CommandRegistrar reg({"unit", "unit [--json] FILE.dcu",
                            "a compiled unit: compiler, platform, sources, uses and the interface's declarations",
                            runUnit});

} // namespace
} // namespace quillon::cli
