// quillon-cli classes: the Classes page's three lists. Without UNIT the pure
// units, with UNIT the classes of that unit, with UNIT and CLASS the member
// functions of that class with their details, each in the list's order. A
// UNIT the package does not contain, or a CLASS its unit does not list, is an
// error rather than an empty list.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "package/ExportNames.h"
#include "package/ExportText.h"
#include "package/LoadedPackage.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/Error.h"
#include "util/PathText.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

// A name given on the command line (the terminal's encoding) as the bytes
// the package's names hold.
std::string argumentBytes(const std::string& arg, NameEncoding encoding)
{
    const QString text = QString::fromLocal8Bit(arg.data(), static_cast<qsizetype>(arg.size()));
    return encoding == NameEncoding::Utf8 ? text.toStdString() : toAnsi(text);
}

// The listed name a command-line name stands for: the one spelled the same,
// else the first one equal ignoring ASCII case; nullptr when none is.
const std::string* findName(const std::vector<const std::string*>& names, const std::string& wanted)
{
    for (const std::string* n : names)
        if (*n == wanted)
            return n;
    for (const std::string* n : names)
        if (sameAsciiIgnoringCase(*n, wanted))
            return n;
    return nullptr;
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

std::string addressText(const MemberInfo& info)
{
    return info.addressOk ? hex8(info.address).toStdString() : outsideAddressTableText().toStdString();
}

void printMembers(const MemberListing& listing, NameEncoding encoding, bool json)
{
    const auto utf8 = [encoding](const std::string& bytes) { return nameBytesText(bytes, encoding).toStdString(); };
    const auto jsonText = [&](const std::string& bytes) { return jsonString(utf8(bytes)); };
    const auto termText = [&](const std::string& bytes) { return terminalText(utf8(bytes)); };
    std::string out;
    if (json)
        out += '[';
    for (size_t k = 0; k < listing.items.size(); ++k) {
        const MemberInfo& m = listing.items[k].info;
        if (json) {
            out += k ? ",\n " : "";
            out += "{\"method\": " + jsonText(m.methodName);
            out += ", \"ordinal\": " + std::to_string(m.ordinal);
            out += ", \"address\": " + (m.addressOk ? std::to_string(m.address) : std::string("null"));
            out += ", \"exportName\": " + jsonText(m.exportName);
            out += ", \"unit\": " + jsonText(m.unitName);
            out += ", \"class\": " + jsonText(m.className);
            out += ", \"suffix\": " + jsonText(m.suffix);
            out += ", \"declaration\": " + (m.declaration.empty() ? std::string("null") : jsonText(m.declaration));
            out += '}';
        } else {
            out += termText(m.methodName) + '\t' + std::to_string(m.ordinal) + '\t' + addressText(m) + '\t' +
                   termText(m.exportName) + '\t' + termText(m.unitName) + '\t' + termText(m.className) + '\t' +
                   termText(m.suffix);
            // A mangled member's declaration follows as one more column.
            if (!m.declaration.empty())
                out += '\t' + termText(m.declaration);
            out += '\n';
        }
    }
    if (json)
        out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
}

int runClasses(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    const std::vector<std::string>& positional = arguments.expect({"file"}, 3);

    // Loaded as the window loads it; the contained units come from the
    // package information table, in table order.
    const auto package = loadPackage(positional[0]);
    const PackageImage& module = package->module();
    const std::vector<ContainedUnit> units = containedUnitsOf(*package);
    const NameEncoding encoding = package->nameEncoding();

    if (positional.size() == 1) {
        printNames(listPureUnits(units, encoding), json);
    } else {
        const ModuleExportNames table(module);
        const ExportNameIndex index(table, readsMangledNames(*package) ? units : std::vector<ContainedUnit>{},
                                    encoding);
        const std::string packageName(extractFileName(package->fullPath()));
        std::vector<const std::string*> unitNames;
        unitNames.reserve(units.size());
        for (const ContainedUnit& u : units)
            unitNames.push_back(&u.name);
        const std::string* unit = findName(unitNames, argumentBytes(positional[1], encoding));
        if (!unit)
            throw Error(ErrorKind::NotFound,
                        "Unit '" + positional[1] + "' is not contained in package '" + packageName + "'");
        const NameListing classes = index.listClasses(*unit, nullptr);
        if (positional.size() == 2) {
            printNames(classes, json);
        } else {
            std::vector<const std::string*> classNames;
            for (const NameItem& c : classes.items)
                classNames.push_back(&c.name);
            const std::string* cls = findName(classNames, argumentBytes(positional[2], encoding));
            if (!cls)
                throw Error(ErrorKind::NotFound, "Class '" + positional[2] + "' is not contained in unit '" +
                                                     nameBytesText(*unit, encoding).toStdString() + "' of package '" +
                                                     packageName + "'");
            printMembers(index.listMembers(*unit, *cls, nullptr), encoding, json);
        }
    }
    std::fflush(stdout);
    return 0;
}

CommandRegistrar reg({"classes", "classes [--json] FILE [UNIT [CLASS]]",
                      "pure units; the classes of UNIT; the member functions of CLASS", runClasses});

} // namespace

} // namespace quillon::cli
