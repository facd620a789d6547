// quillon-cli strings: the string tables of a package (its resourcestring
// texts among them): id, language and text of every non-empty string.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "package/LoadedPackage.h"
#include "resources/ResourceDirectory.h"
#include "resources/StringTable.h"
#include "util/AsciiText.h"
#include "util/Error.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

int runStrings(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    const auto package = loadPackage(arguments.onlyFile());
    const auto resources = readResources(package->module().image());
    if (!resources)
        throw Error(resources.failure());
    const auto strings = readStringTables(*resources);
    if (!strings)
        throw Error(strings.failure());

    std::string out;
    if (json)
        out += '[';
    size_t k = 0;
    for (const ResourceStringEntry& s : *strings) {
        if (json) {
            out += k++ ? ",\n " : "";
            out += "{\"id\": " + std::to_string(s.id) + ", \"language\": " + std::to_string(s.language) +
                   ", \"text\": " + jsonString(s.text) + '}';
        } else {
            out += std::to_string(s.id) + "\t$" + hexText(s.language, 4) + '\t' + terminalText(s.text) + '\n';
        }
    }
    if (json)
        out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

const CommandRegistrar reg({"strings", "strings [--json] FILE",
                            "the string tables of a package: id, language and text of every string", runStrings});

} // namespace
} // namespace quillon::cli
