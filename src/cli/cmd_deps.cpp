// quillon-cli deps: the dependency set of a package, as a tree with its
// problems, as JSON, or as a Graphviz graph. Exit status 0 for a set without
// problems, 2 when problems were found (a missing export among them), 1
// when the package itself cannot be read. The text shows the missing
// exports in groups, one per importer and required package, with the first
// kMissingExportLines of each; the JSON lists every one.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "deps/DependencyGraph.h"
#include "deps/DependencyResolver.h"
#include "util/Error.h"

#include <algorithm>
#include <iostream>

namespace quillon::cli {
namespace {

// How many missing exports of a group the text shows.
constexpr size_t kMissingExportLines = 20;

// The indices are positions in report.packages and are used unchecked, so they must come from the
// same report. Their order is kept: {2, 0} gives the name of package 2, then that of package 0. An
// empty list gives "[]".
std::string jsonNameList(const DependencyReport& report, const std::vector<size_t>& indices)
{
    std::string out = "[";
    for (size_t i = 0; i < indices.size(); ++i)
        out += (i ? ", " : "") + jsonString(report.packages[indices[i]].name);
    return out + "]";
}

// The object is written piece by piece, so each literal has to close what an earlier one opened. A
// separator goes out before each element but the first, which keeps a trailing comma out of the
// arrays.
void printJson(std::ostream& out, const DependencyReport& report)
{
    out << "{\"root\": " << jsonString(report.root) << ", \"packages\": [";
    for (size_t i = 0; i < report.packages.size(); ++i) {
        const DependencyPackage& p = report.packages[i];
        // An empty file path and an absent compiler become null, so a reader can tell "not known"
        // from a real text.
        out << (i ? ", " : "") << "{\"name\": " << jsonString(p.name)
            << ", \"file\": " << (p.file.empty() ? std::string("null") : jsonString(p.file))
            << ", \"status\": " << jsonString(dependencyStatusText(p.status))
            << ", \"compiler\": " << (p.compiler ? jsonString(p.compiler->text) : std::string("null"))
            << ", \"requires\": [";
        for (size_t r = 0; r < p.required.size(); ++r)
            out << (r ? ", " : "") << jsonString(p.required[r]);
        out << "]}";
    }
    out << "], \"problems\": [";
    using Kind = DependencyProblem::Kind;
    for (size_t i = 0; i < report.problems.size(); ++i) {
        const DependencyProblem& pr = report.problems[i];
        out << (i ? ", " : "") << "{\"kind\": " << jsonString(dependencyProblemText(pr.kind));
        // The object is already open with its "kind" and is closed after the switch. A case
        // therefore only appends pairs that start with a comma, and must end with break so that it
        // doesn't run into the next kind's fields.
        switch (pr.kind) {
        case Kind::Missing: {
            // The package concerned is the first entry of pr.packages, which must not be empty
            // here. The packages that need it come from that package's own requiredBy indices, not
            // from the problem.
            const DependencyPackage& p = report.packages[pr.packages.front()];
            out << ", \"package\": " << jsonString(p.name)
                << ", \"requiredBy\": " << jsonNameList(report, p.requiredBy);
            break;
        }
        case Kind::Unreadable:
        case Kind::NotAPackage:
        case Kind::UnreadableImports:
            // The message is passed through jsonString last, since a JSON string can't hold raw
            // line breaks.
            out << ", \"package\": " << jsonString(report.packages[pr.packages.front()].name)
                << ", \"message\": " << jsonString(failureText(pr.failure, "\r\n"));
            break;
        case Kind::DuplicateUnit:
            out << ", \"unit\": " << jsonString(pr.unit) << ", \"packages\": " << jsonNameList(report, pr.packages);
            break;
        case Kind::Cycle:
            out << ", \"packages\": " << jsonNameList(report, pr.packages);
            break;
        case Kind::MixedCompilers:
            out << ", \"packages\": [";
            for (size_t k = 0; k < pr.packages.size(); ++k) {
                const DependencyPackage& p = report.packages[pr.packages[k]];
                // A package without a compiler gets an empty string here, not the null used in the
                // packages list above.
                out << (k ? ", " : "") << "{\"name\": " << jsonString(p.name)
                    << ", \"compiler\": " << jsonString(p.compiler ? p.compiler->text : std::string()) << "}";
            }
            out << "]";
            break;
        case Kind::MissingExport:
            // The order in pr.packages carries meaning: the first is the importer, the last the
            // package the export is missing from. An import by ordinal 12 is written with the name
            // "#12" and the ordinal 12; an import by name has its own name and a null ordinal.
            out << ", \"importer\": " << jsonString(report.packages[pr.packages.front()].name)
                << ", \"package\": " << jsonString(report.packages[pr.packages.back()].name)
                << ", \"file\": " << jsonString(report.packages[pr.packages.back()].file)
                << ", \"name\": " << jsonString(pr.ordinal ? "#" + std::to_string(*pr.ordinal) : pr.name)
                << ", \"declaration\": " << (pr.declaration.empty() ? std::string("null") : jsonString(pr.declaration))
                << ", \"ordinal\": " << (pr.ordinal ? std::to_string(*pr.ordinal) : std::string("null"));
            break;
        }
        out << "}";
    }
    out << "]}\n";
}

// "name (status, compiler) file", texts escaped for the terminal.
std::string treeLine(const DependencyPackage& p)
{
    std::string line = terminalText(p.name) + " (" + dependencyStatusText(p.status);
    if (p.compiler)
        line += ", " + p.compiler->text;
    // A count of 0 adds nothing, 1 adds ", 1 missing export" and 3 adds ", 3 missing exports".
    if (p.missingExports)
        line +=
            ", " + std::to_string(p.missingExports) + (p.missingExports == 1 ? " missing export" : " missing exports");
    line += ")";
    if (!p.file.empty())
        line += " " + terminalText(p.file);
    return line;
}

// The tree comes first, then the problems in report order, except that missing exports are
// gathered under the first one of their group.
void printText(std::ostream& out, const DependencyReport& report)
{
    // Each package is expanded where the walk first meets it; later
    // meetings are marked as repeated.
    walkDependencyTree(report, [&](size_t index, size_t depth, bool repeated) {
        // Two spaces per level: depth 0 starts at the margin, depth 3 after six spaces. The
        // parentheses matter, as braces would ask for a list of characters.
        const std::string indent(2 * depth, ' ');
        if (repeated)
            out << indent << terminalText(report.packages[index].name) << " (repeated)\n";
        else
            out << indent << treeLine(report.packages[index]) << "\n";
    });

    if (report.problems.empty()) {
        out << "\nNo problems found.\n";
        return;
    }
    out << "\nProblems (" << report.problems.size() << "):\n";
    // Handed to the line-building functions so that the texts they insert are escaped for the
    // terminal.
    const auto shown = [](const std::string& text) { return terminalText(text); };
    // Each group of missing exports where its first problem comes, with at
    // most kMissingExportLines of its imports.
    const std::vector<MissingExportGroup> groups = missingExportGroups(report);
    // Moves through the groups in step with the problem loop. This needs the groups ordered by
    // their first problem: with groups {1, 4} and {2}, problem 1 prints the first group, problem 2
    // the second, and problem 4 nothing.
    size_t nextGroup = 0;
    for (size_t i = 0; i < report.problems.size(); ++i) {
        const DependencyProblem& pr = report.problems[i];
        if (pr.kind != DependencyProblem::Kind::MissingExport) {
            out << "  " << dependencyProblemLine(report, pr, shown) << "\n";
            continue;
        }
        // The bound is tested first, because after the last group there is no entry to look at. A
        // missing export that doesn't open the next group has already been covered by its group's
        // lines.
        if (nextGroup >= groups.size() || groups[nextGroup].problems.front() != i)
            continue;
        const MissingExportGroup& group = groups[nextGroup++];
        out << "  " << missingExportGroupLine(report, group, shown) << "\n";
        // A group of 25 shows 20 lines and then "... and 5 more"; a group of exactly 20 has no
        // closing line.
        const size_t shownCount = std::min(group.problems.size(), kMissingExportLines);
        for (size_t k = 0; k < shownCount; ++k)
            out << "    " << missingExportText(report.problems[group.problems[k]], shown) << "\n";
        if (group.problems.size() > shownCount)
            out << "    ... and " << group.problems.size() - shownCount << " more\n";
    }
}

int runDeps(const std::vector<std::string>& args, const CommandContext& context)
{
    const Arguments arguments(args, {{"--json", "--dot"}, {{"--path", "a folder"}}});
    if (arguments.has("--json") && arguments.has("--dot"))
        throw UsageError{"--json and --dot exclude each other"};
    enum class Form { Text, Json, Dot };
    // Having both options was rejected above, so the order of these tests decides nothing.
    const Form form = arguments.has("--json") ? Form::Json : arguments.has("--dot") ? Form::Dot : Form::Text;
    const std::string& file = arguments.onlyFile();
    DependencySearch search;
    search.extraFolders = arguments.values("--path");
    search.prefix = context.prefix;

    // A failure here means there is no report at all and ends the command through Error. Problems
    // found among the packages are part of a successful report, so the check must come before the
    // report is used.
    auto report = resolveDependencies(file, search);
    if (!report)
        throw Error(report.failure());
    std::ostream& out = std::cout;
    if (form == Form::Json)
        printJson(out, *report);
    else if (form == Form::Dot)
        out << dependencyDot(*report);
    else
        printText(out, *report);
    // The status depends on the problems alone and is the same for the text, JSON and graph forms.
    return report->problems.empty() ? 0 : 2;
}

// Constructing this object hands over runDeps with its usage and help texts; nothing else here
// refers to runDeps.
const CommandRegistrar reg({"deps", "deps [--json | --dot] [--path DIR]... FILE",
                            "the packages a package needs, found as the loader finds them, and what stops them loading",
                            runDeps});

} // namespace
} // namespace quillon::cli
