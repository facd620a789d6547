// quillon-cli diff: two builds of a package compared (deps/PackageComparison.h):
// the facts that changed, required packages and contained units added and
// removed, unit flags changed, and exports removed, added and changed, each
// with its declaration. Exit status 0 when NEW keeps every export and unit of
// OLD (packages built against OLD still load with it), 2 when something was
// removed or changed, 1 when a file cannot be read as a package.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "deps/PackageComparison.h"
#include "util/AsciiText.h"

#include <iostream>

namespace quillon::cli {
namespace {

// Keeps the order of the names; an empty list gives "[]", so the key is present even when nothing
// changed.
std::string jsonList(const std::vector<std::string>& names)
{
    std::string out = "[";
    for (size_t i = 0; i < names.size(); ++i)
        out += (i ? ", " : "") + jsonString(names[i]);
    return out + "]";
}

// An export without a declaration gets null rather than an empty string. The same object form
// serves removed, added and both sides of changed exports.
std::string jsonExport(const ComparedExport& e)
{
    return "{\"name\": " + jsonString(e.name) +
           ", \"declaration\": " + (e.declaration.empty() ? std::string("null") : jsonString(e.declaration)) + "}";
}

std::string jsonExports(const std::vector<ComparedExport>& exports)
{
    std::string out = "[";
    for (size_t i = 0; i < exports.size(); ++i)
        out += (i ? ", " : "") + jsonExport(exports[i]);
    return out + "]";
}

// Writes every section, empty or not, so a reader finds the same keys for any pair of packages.
// The nesting is spread over the literals: each one closes the array or object before it and opens
// the next, so sections can't be moved without adjusting their neighbours.
void printJson(std::ostream& out, const std::string& oldFile, const std::string& newFile, const PackageComparison& c)
{
    out << "{\"old\": " << jsonString(oldFile) << ", \"new\": " << jsonString(newFile) << ", \"facts\": [";
    for (size_t i = 0; i < c.facts.size(); ++i)
        out << (i ? ", " : "") << "{\"fact\": " << jsonString(c.facts[i].fact)
            << ", \"old\": " << jsonString(c.facts[i].oldValue) << ", \"new\": " << jsonString(c.facts[i].newValue)
            << "}";
    out << "], \"requires\": {\"added\": " << jsonList(c.requiredAdded)
        << ", \"removed\": " << jsonList(c.requiredRemoved) << "}, \"contains\": {\"added\": " << jsonList(c.unitsAdded)
        << ", \"removed\": " << jsonList(c.unitsRemoved) << ", \"flagsChanged\": [";
    // The cast makes the stream write a number: a flags value of a byte-sized type would otherwise
    // go out as a character. A value of 0x10 appears as 16 here, while the text form shows hex.
    for (size_t i = 0; i < c.unitFlagsChanged.size(); ++i)
        out << (i ? ", " : "") << "{\"unit\": " << jsonString(c.unitFlagsChanged[i].unit)
            << ", \"old\": " << unsigned(c.unitFlagsChanged[i].oldFlags)
            << ", \"new\": " << unsigned(c.unitFlagsChanged[i].newFlags) << "}";
    out << "]}, \"exports\": {\"removed\": " << jsonExports(c.exportsRemoved)
        << ", \"added\": " << jsonExports(c.exportsAdded) << ", \"changed\": [";
    for (size_t i = 0; i < c.exportsChanged.size(); ++i)
        out << (i ? ", " : "") << "{\"old\": " << jsonExport(c.exportsChanged[i].oldExport)
            << ", \"new\": " << jsonExport(c.exportsChanged[i].newExport) << "}";
    // The same test decides the exit status, so the JSON and the status can't disagree.
    out << "]}, \"keepsOld\": " << (c.keepsOld() ? "true" : "false") << "}\n";
}

// "name  declaration", escaped for the terminal.
std::string exportLine(const ComparedExport& e)
{
    // The declaration is left out together with its two separating spaces when it is empty, so
    // such a line ends with the name.
    std::string line = terminalText(e.name);
    if (!e.declaration.empty())
        line += "  " + terminalText(e.declaration);
    return line;
}

void printText(std::ostream& out, const PackageComparison& c)
{
    // A heading with its count, then one line per entry; nothing for an
    // empty list.
    const auto section = [&](const char* title, size_t count, const auto& line) {
        // Without this a heading with "(0)" would appear for each kind of change that didn't
        // occur.
        if (count == 0)
            return;
        out << title << " (" << count << "):\n";
        // The callback gets an index, not an element, which lets one helper serve lists of
        // different types. It is called only while section runs, so the callers' references to c
        // stay valid.
        for (size_t i = 0; i < count; ++i)
            out << "  " << line(i) << "\n";
    };
    section("Facts changed", c.facts.size(), [&](size_t i) {
        return c.facts[i].fact + ": " + terminalText(c.facts[i].oldValue) + " -> " + terminalText(c.facts[i].newValue);
    });
    section("Required packages added", c.requiredAdded.size(),
            [&](size_t i) { return terminalText(c.requiredAdded[i]); });
    section("Required packages removed", c.requiredRemoved.size(),
            [&](size_t i) { return terminalText(c.requiredRemoved[i]); });
    section("Contained units added", c.unitsAdded.size(), [&](size_t i) { return terminalText(c.unitsAdded[i]); });
    section("Contained units removed", c.unitsRemoved.size(),
            [&](size_t i) { return terminalText(c.unitsRemoved[i]); });
    section("Unit flags changed", c.unitFlagsChanged.size(), [&](size_t i) {
        const UnitFlagChange& u = c.unitFlagsChanged[i];
        // Old flags come before new ones, each in hex behind a "$".
        return terminalText(u.unit) + ": $" + hexText(u.oldFlags, 2) + " -> $" + hexText(u.newFlags, 2);
    });
    section("Exports removed", c.exportsRemoved.size(), [&](size_t i) { return exportLine(c.exportsRemoved[i]); });
    section("Exports added", c.exportsAdded.size(), [&](size_t i) { return exportLine(c.exportsAdded[i]); });
    section("Exports changed", c.exportsChanged.size(), [&](size_t i) {
        // One entry fills two lines: the old export, then "now" and the new one, indented two
        // spaces deeper than the entry. The heading's count is still that of the changed exports,
        // not of the lines.
        return exportLine(c.exportsChanged[i].oldExport) + "\n    now " + exportLine(c.exportsChanged[i].newExport);
    });
    // The summary and the verdict below are printed even when every section was empty.
    out << comparisonSummary(c) << "\n";
    // Tested before keepsOld, since a pair that meets both tests should get the stronger
    // statement.
    if (c.identical())
        out << "The two builds are the same package.\n";
    else if (c.keepsOld())
        out << "NEW keeps every export and unit of OLD: packages built against OLD load with it.\n";
    else
        out << "NEW lacks exports or units of OLD: packages built against OLD will not load with it.\n";
}

// Checks the arguments, loads both packages and compares them before printing anything, so the
// output starts only once a full comparison exists.
int runDiff(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const std::vector<std::string>& files = arguments.positional();
    if (files.size() > 2)
        throw UsageError{"too many arguments"};
    // The count is tested before the names are indexed, so files[0] and files[1] exist when they
    // are looked at. No argument gives "no file given"; a single one, or an empty name among two,
    // gives the message about OLD and NEW.
    if (files.size() < 2 || files[0].empty() || files[1].empty())
        throw UsageError{files.empty() ? "no file given" : "two files are needed: OLD and NEW"};
    const auto oldPackage = loadPackage(files[0]);
    const auto newPackage = loadPackage(files[1]);
    // The order gives the result its direction: swapped arguments would report added exports as
    // removed ones.
    const PackageComparison comparison = comparePackages(*oldPackage, *newPackage);
    // JSON names the two files by the full paths of the loaded packages, not as they were typed;
    // the text form doesn't name them.
    if (arguments.has("--json"))
        printJson(std::cout, oldPackage->fullPath(), newPackage->fullPath(), comparison);
    else
        printText(std::cout, comparison);
    // Status 0 doesn't mean the builds are identical, only that keepsOld holds; the text form
    // words the two cases differently.
    return comparison.keepsOld() ? 0 : 2;
}

// Constructing this object hands over runDiff under the name "diff", along with the usage line and
// help text.
const CommandRegistrar reg({"diff", "diff [--json] OLD NEW",
                            "two builds of a package compared: facts, required packages, units and exports that "
                            "changed, and whether packages built against OLD still load with NEW",
                            runDiff});

} // namespace
} // namespace quillon::cli
