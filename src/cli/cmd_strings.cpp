// quillon-cli strings: the string tables of a package (its resourcestring
// texts among them): id, language and text of every non-empty string.

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/ResourceListing.h"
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
    const ResourceListing listing(args);
    const bool json = listing.json;
    // All tables are read before any output is built, so a failure here ends the command with an
    // error and nothing on stdout, not with a partial list.
    const auto strings = readStringTables(listing.resources);
    if (!strings)
        throw Error(strings.failure());

    std::string out;
    if (json)
        out += '[';
    size_t k = 0;
    for (const ResourceStringEntry& s : *strings) {
        if (json) {
            // The counter moves only in JSON, where it keeps the comma away from the first object.
            out += k++ ? ",\n " : "";
            out += "{\"id\": " + std::to_string(s.id) + ", \"language\": " + std::to_string(s.language) +
                   ", \"text\": " + jsonString(s.text) + '}';
        } else {
            // The language is hexadecimal here, so 1033 shows as $0409, while the JSON form gives
            // 1033. Only this form passes the text through terminalText; JSON relies on
            // jsonString.
            out += std::to_string(s.id) + "\t$" + hexText(s.language, 4) + '\t' + terminalText(s.text) + '\n';
        }
    }
    if (json)
        out += "]\n";
    // The explicit length writes the whole buffer even if it holds a zero byte.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

const CommandRegistrar reg({"strings", "strings [--json] FILE",
                            "the string tables of a package: id, language and text of every string", runStrings});

} // namespace
} // namespace quillon::cli
