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
    }
    return "";
}

std::string dependencyProblemLine(const DependencyReport& report, const DependencyProblem& problem,
                                  const std::function<std::string(const std::string&)>& shown)
{
    auto names = [&](const std::vector<size_t>& indices, const char* separator) {
        std::string out;
        for (size_t i = 0; i < indices.size(); ++i)
            out += (i ? separator : "") + shown(report.packages[indices[i]].name);
        return out;
    };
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
    case Kind::NotAPackage: {
        line += firstName() + ": " + shown(failureText(problem.failure, " "));
        break;
    }
    case Kind::DuplicateUnit:
        line += shown(problem.unit) + " in " + names(problem.packages, ", ");
        break;
    case Kind::Cycle:
        line += names(problem.packages, " -> ") + " -> " + firstName();
        break;
    case Kind::MixedCompilers:
        for (size_t k = 0; k < problem.packages.size(); ++k) {
            const DependencyPackage& p = report.packages[problem.packages[k]];
            line += (k ? ", " : "") + shown(p.name) + " (" + (p.compiler ? p.compiler->text : std::string()) + ")";
        }
        break;
    }
    return line;
}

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
        const size_t to = p.requiredIndex[top.next++];
        const bool repeated = shown[to] != 0;
        visit(to, stack.size(), repeated);
        if (!repeated) {
            shown[to] = 1;
            stack.push_back({to});
        }
    }
}

} // namespace quillon
