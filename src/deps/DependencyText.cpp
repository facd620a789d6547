/*
 * Turns a finished dependency report into text lines and into a sequence of tree visits. Packages
 * are referred to by index into report.packages throughout, so a problem or group must be used
 * with the report it came from. A missing export can be shown alone as one line, or under a group
 * head, with the same text for the import in both forms. The caller's shown function is applied to
 * names as they are put into a line, after which the line is final. The functions keep no state
 * between calls.
 */
#include "deps/DependencyText.h"

namespace quillon {

const char* dependencyStatusText(DependencyStatus status)
{
    switch (status) {
    case DependencyStatus::Found:
        return "found";
    case DependencyStatus::Missing:
        return "missing";
    case DependencyStatus::Unreadable:
        return "unreadable";
    case DependencyStatus::NotAPackage:
        return "not a package";
    }
    // Reached only by a value outside the enum; an enumerator added without a case would also end
    // here and show as nothing.
    return "";
}

const char* dependencyProblemText(DependencyProblem::Kind kind)
{
    using Kind = DependencyProblem::Kind;
    switch (kind) {
    case Kind::Missing:
        return "missing";
    case Kind::Unreadable:
        return "unreadable";
    case Kind::NotAPackage:
        return "not a package";
    case Kind::DuplicateUnit:
        return "duplicate unit";
    case Kind::Cycle:
        return "cycle";
    case Kind::MixedCompilers:
        return "mixed compilers";
    case Kind::MissingExport:
        return "missing export";
    case Kind::UnreadableImports:
        return "unreadable imports";
    }
    return "";
}

// Builds the kind's word and a colon first, then lets the switch append the details. The indices
// in problem.packages are used without a range check, so they must be valid for this report.
std::string dependencyProblemLine(const DependencyReport& report, const DependencyProblem& problem,
                                  const std::function<std::string(const std::string&)>& shown)
{
    auto names = [&](const std::vector<size_t>& indices, const char* separator) {
        std::string out;
        for (size_t i = 0; i < indices.size(); ++i)
            out += (i ? separator : "") + shown(report.packages[indices[i]].name);
        return out;
    };
    // front() on an empty vector is undefined, so a problem without packages gives an empty name.
    auto firstName = [&] {
        return problem.packages.empty() ? std::string() : shown(report.packages[problem.packages.front()].name);
    };
    using Kind = DependencyProblem::Kind;
    std::string line = std::string(dependencyProblemText(problem.kind)) + ": ";
    switch (problem.kind) {
    case Kind::Missing:
        line += firstName();
        if (!problem.packages.empty())
            line += ", required by " + names(report.packages[problem.packages.front()].requiredBy, ", ");
        break;
    case Kind::Unreadable:
    case Kind::NotAPackage:
    case Kind::UnreadableImports: {
        line += firstName() + ": " + shown(failureText(problem.failure, " "));
        break;
    }
    case Kind::DuplicateUnit:
        line += shown(problem.unit) + " in " + names(problem.packages, ", ");
        break;
    case Kind::Cycle:
        // The first name is repeated to close the loop: packages A and B give "cycle: A -> B ->
        // A".
        line += names(problem.packages, " -> ") + " -> " + firstName();
        break;
    case Kind::MixedCompilers:
        for (size_t k = 0; k < problem.packages.size(); ++k) {
            const DependencyPackage& p = report.packages[problem.packages[k]];
            line += (k ? ", " : "") + shown(p.name) + " (" + (p.compiler ? p.compiler->text : std::string()) + ")";
        }
        break;
    case Kind::MissingExport:
        line += missingExportText(problem, shown);
        // The order matters: the first index is the importer, the second the package imported
        // from. With any other count the line stops after the import itself.
        if (problem.packages.size() == 2)
            line += " imported by " + firstName() + " from " + shown(report.packages[problem.packages[1]].name);
        break;
    }
    return line;
}

std::vector<MissingExportGroup> missingExportGroups(const DependencyReport& report)
{
    std::vector<MissingExportGroup> groups;
    for (size_t i = 0; i < report.problems.size(); ++i) {
        const DependencyProblem& p = report.problems[i];
        // The pair is read by position below, so a problem without exactly two packages joins no
        // group.
        if (p.kind != DependencyProblem::Kind::MissingExport || p.packages.size() != 2)
            continue;
        // The resolver gives each group's problems one after the other.
        if (groups.empty() || groups.back().importer != p.packages[0] || groups.back().package != p.packages[1])
            groups.push_back({p.packages[0], p.packages[1], {}});
        // Stores the position in report.problems, not a copy, so the groups hold good only while
        // that list is unchanged.
        groups.back().problems.push_back(i);
    }
    return groups;
}

std::string missingExportGroupLine(const DependencyReport& report, const MissingExportGroup& group,
                                   const std::function<std::string(const std::string&)>& shown)
{
    const size_t n = group.problems.size();
    const DependencyPackage& package = report.packages[group.package];
    std::string line = "missing exports: " + std::to_string(n) + (n == 1 ? " import of " : " imports of ") +
                       shown(report.packages[group.importer].name) + " from " + shown(package.name);
    // A package with no known file gets no parentheses rather than an empty pair.
    if (!package.file.empty())
        line += " (" + shown(package.file) + ")";
    return line;
}

std::string missingExportText(const DependencyProblem& problem,
                              const std::function<std::string(const std::string&)>& shown)
{
    // Tests whether an ordinal is present, not its value, so ordinal 0 would still give "#0". An
    // import with an ordinal never shows its name.
    if (problem.ordinal)
        return "#" + std::to_string(*problem.ordinal);
    if (problem.declaration.empty())
        return shown(problem.name);
    return shown(problem.name) + " (" + shown(problem.declaration) + ")";
}

// Uses its own stack instead of recursion, so a long chain of requirements cannot exhaust the call
// stack. If App requires A and B, and A requires B, the visits are App at 0, A at 1, B at 2, then
// B at 1 as repeated.
void walkDependencyTree(const DependencyReport& report,
                        const std::function<void(size_t index, size_t depth, bool repeated)>& visit)
{
    if (report.packages.empty())
        return;
    std::vector<char> shown(report.packages.size(), 0);
    struct Frame {
        size_t index;
        size_t next = 0;
    };
    // The loop visits only what a package requires, so the root is visited here. Marking it as
    // shown makes a cycle back to it a repeated visit instead of an endless walk.
    visit(0, 0, false);
    shown[0] = 1;
    std::vector<Frame> stack{{0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        const DependencyPackage& p = report.packages[top.index];
        if (top.next >= p.requiredIndex.size()) {
            stack.pop_back();
            continue;
        }
        // next moves on before anything is pushed, so the walk resumes at the following
        // requirement when this frame is on top again.
        const size_t to = p.requiredIndex[top.next++];
        const bool repeated = shown[to] != 0;
        // The stack holds the path from the root down to the requirer, so its size is the depth of
        // the requirement: 1 while only the root is on it.
        visit(to, stack.size(), repeated);
        if (!repeated) {
            shown[to] = 1;
            // push_back may move the frames and leave top dangling, so top must not be used after
            // this.
            stack.push_back({to});
        }
    }
}

} // namespace quillon
