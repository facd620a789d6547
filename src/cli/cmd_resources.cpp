// quillon-cli resources: every resource of a package, in the directory's
// order (type, name, language), with its size and whether it holds a form.

#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/ResourceListing.h"
#include "util/AsciiText.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

// A named key becomes a quoted string and a numeric one a bare number, so a script can tell the
// name "10" from the id 10. The name is read only after isNamed() has said there is one.
std::string jsonKey(const ResourceKey& key)
{
    return key.isNamed() ? jsonString(*key.name) : std::to_string(key.id);
}

int runResources(const std::vector<std::string>& args, const CommandContext&)
{
    const ResourceListing listing(args);
    const bool json = listing.json;

    std::string out;
    if (json)
        out += '[';
    size_t k = 0;
    for (const ResourceEntry& e : listing.resources) {
        // The data test has to come first, since the dereference needs data. An entry without data
        // counts as no form, and in JSON it shows only as "form": false.
        const bool form = e.data && isFormData(*e.data);
        if (json) {
            const std::string_view typeName = e.type.isNamed() ? std::string_view() : resourceTypeName(e.type.id);
            // k is 0 only for the first object, which therefore gets no comma before it.
            out += k++ ? ",\n " : "";
            out += "{\"type\": " + jsonKey(e.type);
            out += ", \"typeName\": " + (typeName.empty() ? std::string("null") : jsonString(typeName));
            out += ", \"name\": " + jsonKey(e.name);
            out += ", \"language\": " + std::to_string(e.language);
            out += ", \"size\": " + std::to_string(e.size);
            out += ", \"form\": ";
            out += form ? "true" : "false";
            out += '}';
        } else {
            // The language is hexadecimal here and decimal in JSON: 1033 prints as $0409.
            out += terminalText(resourceTypeText(e.type)) + '\t' + terminalText(e.name.text()) + "\t$" +
                   hexText(e.language, 4) + '\t' + std::to_string(e.size);
            if (!e.data)
                out += "\tdata outside the file";
            else if (form)
                out += "\tform";
            out += '\n';
        }
    }
    if (json)
        out += "]\n";
    // Everything is written at once, so an exception during the loop leaves stdout empty.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

const CommandRegistrar reg({"resources", "resources [--json] FILE",
                            "every resource of a package: type, name, language, size, and whether it is a form",
                            runResources});

} // namespace
} // namespace quillon::cli
