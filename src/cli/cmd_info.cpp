// quillon-cli info: what the General Info page shows of a package.

#include "cli/Command.h"
#include "cli/Json.h"
#include "package/LoadedPackage.h"
#include "package/PackageFacts.h"
#include "util/AsciiText.h"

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

    const auto package = LoadedPackage::load(file);
    const std::string path = package->fullPath();
    const uint32_t flags = package->flags();
    const std::vector<std::string>& required = package->requiredPackages();
    const std::vector<LoadedUnit>& units = package->containedUnits();
    const std::optional<CompilerVersion>& compiler = package->compiler();
    const std::optional<std::string>& ownName = package->ownName();
    // Table names through the package's one text rule (8-bit or UTF-8).
    auto jsonName = [&](std::string_view bytes) { return jsonString(package->nameText(bytes).toStdString()); };
    auto terminalName = [&](std::string_view bytes) { return terminalText(package->nameText(bytes)); };
    std::ostream& out = std::cout;
    if (json) {
        out << "{\"file\": " << jsonString(path) << ", \"description\": " << jsonString(package->descriptionText())
            << ", \"flags\": " << flags << ", \"type\": " << unsigned(packageTypeFromFlags(flags))
            << ", \"requires\": [";
        for (size_t i = 0; i < required.size(); ++i)
            out << (i ? ", " : "") << jsonName(required[i]);
        out << "], \"contains\": [";
        for (size_t i = 0; i < units.size(); ++i)
            out << (i ? ", " : "") << "{\"name\": " << jsonName(units[i].name)
                << ", \"flags\": " << unsigned(units[i].flags) << "}";
        out << "], \"compiler\": " << (compiler ? jsonString(compiler->text) : std::string("null"))
            << ", \"producer\": " << jsonString(producerText(package->producer()))
            << ", \"platform\": " << jsonString(platformText(package->platform()))
            << ", \"packageName\": " << (ownName ? jsonName(*ownName) : std::string("null"))
            << ", \"otherFlags\": " << package->otherFlags() << "}\n";
        return 0;
    }
    // Texts from the file (and its name) are escaped for the terminal.
    out << "File:        " << terminalText(path) << "\n";
    out << "Description: " << terminalText(package->descriptionText()) << "\n";
    out << "Flags:       $" << hexText(flags, 8);
    const char* sep = " (";
    for (const std::string& c : packageFlagCaptions(flags)) {
        out << sep << c;
        sep = ", ";
    }
    out << ")\n";
    out << "Producer:    " << producerText(package->producer()) << "\n";
    out << "Consumer:    " << consumerText(package->consumer()) << "\n";
    out << "Duplicates:  " << (flags & PackageFlag::NoDuplicateCheck ? "not checked" : "checked") << "\n";
    out << "Other flags: $" << hexText(package->otherFlags(), 8) << "\n";
    out << "Compiler:    " << (compiler ? compiler->text : std::string("unknown")) << "\n";
    out << "Platform:    " << platformText(package->platform()) << "\n";
    out << "Package:     " << (ownName ? terminalName(*ownName) : std::string("(no own name)")) << "\n";
    const uint64_t base = package->imageBase64();
    out << "Image base:  $" << hexText(base, base > 0xFFFFFFFFu ? 16 : 8) << "\n";
    out << "Required packages (" << required.size() << "):\n";
    for (const std::string& r : required)
        out << "  " << terminalName(r) << "\n";
    out << "Contained units (" << units.size() << "):\n";
    for (const LoadedUnit& u : units) {
        out << "  " << terminalName(u.name) << "\t$" << hexText(u.flags, 2);
        const char* s = "\t";
        for (const std::string& c : unitFlagCaptions(u.flags)) {
            out << s << c;
            s = ", ";
        }
        out << "\n";
    }
    return 0;
}

const CommandRegistrar
    reg({"info", "info [--json] FILE",
         "description, flags, compiler, platform, required packages and contained units of a package", runInfo});

} // namespace
} // namespace quillon::cli
