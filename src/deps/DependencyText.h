#pragma once
// The words and lines a dependency report is shown in, the same in the
// window and the command-line tool, and the walk of its tree.

#include "deps/DependencyReport.h"

#include <functional>
#include <string>
#include <vector>

namespace quillon {

// "found", "missing", "unreadable", "not a package".
const char* dependencyStatusText(DependencyStatus status);

// "missing", "unreadable", "not a package", "duplicate unit", "cycle",
// "mixed compilers", "missing export".
const char* dependencyProblemText(DependencyProblem::Kind kind);

// One problem as a line of text: "kind: what, who" ("missing: vcl70,
// required by App, Tools"; "missing export: @Classes@TList@Add$qqrpv
// (__fastcall Classes::TList::Add(void*)) imported by App from rtl70.bpl"). shown turns each package name, unit name and
// reader's message into the form the line's reader sees (the terminal's
// safe form, or the text unchanged); a message and its cause are joined by a
// space.
std::string dependencyProblemLine(const DependencyReport& report, const DependencyProblem& problem,
                                  const std::function<std::string(const std::string&)>& shown);

// The missing exports of a report in groups: one per importer and required
// package, in the order of the problems, each with the problems' indices.
struct MissingExportGroup {
    size_t importer = 0;
    size_t package = 0;
    std::vector<size_t> problems;
};
std::vector<MissingExportGroup> missingExportGroups(const DependencyReport& report);

// The head line of a group: "missing exports: 3 imports of App from
// rtl70.bpl (/path/rtl70.bpl)"; shown as above.
std::string missingExportGroupLine(const DependencyReport& report, const MissingExportGroup& group,
                                   const std::function<std::string(const std::string&)>& shown);

// One missing export of a group: the name with its declaration in
// parentheses, the name alone, or "#ordinal".
std::string missingExportText(const DependencyProblem& problem,
                              const std::function<std::string(const std::string&)>& shown);

// Walks the tree of report's packages as the text and the window show it:
// depth first, each package's requirements in table order; a package is
// expanded where the walk first meets it, and a later meeting is visited as
// repeated, without its requirements. depth is 0 for the root.
void walkDependencyTree(const DependencyReport& report,
                        const std::function<void(size_t index, size_t depth, bool repeated)>& visit);

} // namespace quillon
