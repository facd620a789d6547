// quillon-cli units: the compiled units a compiled package (.dcp) holds,
// each with its compiler, platform, size and whether it reads whole.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/UnitOutput.h"
#include "dpk/PackageUnitImages.h"
#include "units/DcuImage.h"
#include "util/Codepage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

int runUnits(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    const PackageUnitImages package = packageUnitImages(arguments.onlyFile());
    // The encoding belongs to the package as a whole, so it is asked once and applied to every
    // name below.
    const bool utf8 = package.contents.utf8Names();

    std::string out = json ? "[" : "";
    bool allWhole = true;
    size_t k = 0;
    for (const DcpContents::UnitImage& image : package.contents.unitImages) {
        // The package's own module is no contained unit.
        if (image.name.starts_with('.'))
            continue;
        // Names in the ANSI forms are converted to UTF-8 first, so both output forms work on the
        // same encoding.
        const std::string name = utf8 ? image.name : fromAnsi(image.name).toStdString();
        const Result<DcuUnit> unit = readDcuImage(package.bytes(), image.offset);
        // A unit that cannot be read does not stop the listing. It keeps the defaults below: size
        // 0, not complete, and no compiler or platform.
        std::string compiler, platform;
        uint64_t size = 0;
        bool complete = false;
        if (unit) {
            compiler = dcuCompilerName(unit->identity.format);
            platform = dcuPlatformName(unit->identity.platform);
            size = unit->size;
            complete = unit->complete;
        }
        // One unit that is unreadable or read in part makes this false for good. A package with no
        // units to list leaves it true.
        allWhole = allWhole && complete;
        // The test is on the unit, not on the text, so null means that the unit could not be read.
        const auto jsonOrNull = [&](const std::string& v) { return unit ? jsonString(v) : std::string("null"); };
        if (json) {
            out += k++ ? ",\n " : "";
            out += "{\"name\": " + jsonString(name) + ", \"compiler\": " + jsonOrNull(compiler) +
                   ", \"platform\": " + jsonOrNull(platform) + ", \"size\": " + std::to_string(size) +
                   ", \"complete\": " + (complete ? "true" : "false") + '}';
        } else {
            // An unreadable unit gets "-" twice, which keeps the number of columns equal, and its
            // last column carries the reason in place of "whole" or "in part".
            out += terminalText(name) + '\t' + (unit ? compiler + '\t' + platform : "-\t-") + '\t' +
                   std::to_string(size) + '\t' +
                   (complete ? "whole"
                    : unit   ? "in part"
                             : unit.error()) +
                   '\n';
        }
    }
    if (json)
        out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Two whole units and one in part give 2. A package that cannot be opened at all ends in an
    // exception instead, which main turns into 1 for an Error.
    return allWhole ? 0 : 2;
}

const CommandRegistrar reg({"units", "units [--json] FILE.dcp",
                            "the compiled units of a compiled package: compiler, platform, size, read whole or not",
                            runUnits});

} // namespace
} // namespace quillon::cli
