// quillon-cli info: what the General Info page shows of a package.

#include "cli/Command.h"
#include "cli/Json.h"
#include "package/PackageFacts.h"

#include <cstdio>
#include <iostream>

namespace quillon::cli {
namespace {

int runInfo(const std::vector<std::string>& args)
{
    bool json = false;
    std::string file;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (!a.empty() && a[0] == '-' && a != "-")
            throw UsageError{"unknown option " + a};
        else if (file.empty())
            file = a;
        else
            throw UsageError{"too many arguments"};
    }
    if (file.empty())
        throw UsageError{"no file given"};

    TPackageModuleInfo module;
    const PackageFacts f = readPackageFacts(module, file);
    std::ostream& out = std::cout;
    if (json) {
        out << "{\"file\": " << jsonString(f.file) << ", \"description\": " << jsonAnsi(f.description)
            << ", \"flags\": " << f.flags << ", \"type\": " << unsigned(packageTypeFromFlags(f.flags))
            << ", \"requires\": [";
        for (size_t i = 0; i < f.requires_.size(); ++i)
            out << (i ? ", " : "") << jsonAnsi(f.requires_[i]);
        out << "], \"contains\": [";
        for (size_t i = 0; i < f.contains.size(); ++i)
            out << (i ? ", " : "") << "{\"name\": " << jsonAnsi(f.contains[i].name)
                << ", \"flags\": " << unsigned(f.contains[i].flags) << "}";
        out << "]}\n";
        return 0;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%08X", f.flags);
    // Texts from the file (and its name) are escaped for the terminal.
    out << "File:        " << terminalText(f.file) << "\n";
    out << "Description: " << terminalAnsi(f.description) << "\n";
    out << "Flags:       " << hex;
    const char* sep = " (";
    for (const std::string& c : packageFlagCaptions(f.flags)) {
        out << sep << c;
        sep = ", ";
    }
    out << ")\n";
    out << "Required packages (" << f.requires_.size() << "):\n";
    for (const std::string& r : f.requires_)
        out << "  " << terminalAnsi(r) << "\n";
    out << "Contained units (" << f.contains.size() << "):\n";
    for (const PackageUnitEntry& u : f.contains) {
        std::snprintf(hex, sizeof hex, "$%02X", u.flags);
        out << "  " << terminalAnsi(u.name) << "\t" << hex;
        const char* s = "\t";
        for (const std::string& c : unitFlagCaptions(u.flags)) {
            out << s << c;
            s = ", ";
        }
        out << "\n";
    }
    return 0;
}

const CommandRegistrar reg({"info", "info [--json] FILE",
                            "description, flags, required packages and contained units of a package", runInfo});

} // namespace
} // namespace quillon::cli
