// quillon-cli classes: the Classes page's three lists. Without UNIT the pure
// units, with UNIT the classes of that unit, with UNIT and CLASS the member
// functions of that class with their details, each in the list's order.

#include "cli/Command.h"
#include "cli/Json.h"
#include "package/ExportNames.h"
#include "package/ExportText.h"
#include "package/LoadedPackage.h"
#include "util/Codepage.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

// A name given on the command line (the terminal's encoding) as the 8-bit
// bytes the export names hold.
std::string argumentToAnsi(const std::string& arg)
{
    return toAnsi(QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size())));
}

void printNames(const NameListing& listing, bool json)
{
    std::string out;
    if (json) {
        out += '[';
        for (size_t k = 0; k < listing.items.size(); ++k) {
            out += k ? ", " : "";
            out += jsonString(listing.items[k].text.toStdString());
        }
        out += "]\n";
    } else {
        for (const NameItem& item : listing.items)
            out += terminalText(item.text) + '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
}

std::string addressText(const TPackageMethodInfo& info)
{
    return info.AddressOk ? hex8(info.Address).toStdString() : outsideAddressTableText().toStdString();
}

void printMembers(const MemberListing& listing, bool json)
{
    std::string out;
    if (json)
        out += '[';
    for (size_t k = 0; k < listing.items.size(); ++k) {
        const TPackageMethodInfo& m = listing.items[k].info;
        if (json) {
            out += k ? ",\n " : "";
            out += "{\"method\": " + jsonAnsi(m.MethodName);
            out += ", \"ordinal\": " + std::to_string(m.Ordinal);
            out += ", \"address\": " + (m.AddressOk ? std::to_string(m.Address) : std::string("null"));
            out += ", \"exportName\": " + jsonAnsi(m.ExportName);
            out += ", \"unit\": " + jsonAnsi(m.UnitName);
            out += ", \"class\": " + jsonAnsi(m.ClassName);
            out += ", \"suffix\": " + jsonAnsi(m.Suffix) + "}";
        } else {
            out += terminalAnsi(m.MethodName) + '\t' + std::to_string(m.Ordinal) + '\t' + addressText(m) + '\t' +
                   terminalAnsi(m.ExportName) + '\t' + terminalAnsi(m.UnitName) + '\t' + terminalAnsi(m.ClassName) +
                   '\t' + terminalAnsi(m.Suffix) + '\n';
        }
    }
    if (json)
        out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

int runClasses(const std::vector<std::string>& args)
{
    bool json = false;
    std::vector<std::string> positional;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError{"unknown option '" + a + "'"};
        else
            positional.push_back(a);
    }
    if (positional.empty())
        throw UsageError{"no file given"};
    if (positional.size() > 3)
        throw UsageError{"too many arguments"};

    // Loaded as the window loads it; the contained units come from the
    // package information table, in table order.
    const auto package = LoadedPackage::load(positional[0]);
    const TPackageModuleInfo& module = package->module();
    const std::vector<ContainedUnit> units = containedUnitsOf(*package);

    if (positional.size() == 1) {
        printNames(FillPureUnits(units), json);
    } else {
        const ModuleExportNames table(module);
        const ExportNameIndex index(table);
        const std::string unit = argumentToAnsi(positional[1]);
        if (positional.size() == 2)
            printNames(index.FillClasses(unit, nullptr), json);
        else
            printMembers(index.FillMemberFunctions(unit, argumentToAnsi(positional[2]), nullptr), json);
    }
    std::fflush(stdout);
    return 0;
}

CommandRegistrar reg({"classes", "classes [--json] FILE [UNIT [CLASS]]",
                      "pure units; the classes of UNIT; the member functions of CLASS", runClasses});

} // namespace

} // namespace quillon::cli
