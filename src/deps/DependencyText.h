#pragma once
// The words and lines a dependency report is shown in, the same in the
// window and the command-line tool, and the walk of its tree.

#include "deps/DependencyReport.h"

#include <functional>
#include <string>

namespace quillon {

// "found", "missing", "unreadable", "not a package".
const char* dependencyStatusText(DependencyStatus status);

// "missing", "unreadable", "not a package", "duplicate unit", "cycle",
// "mixed compilers".
const char* dependencyProblemText(DependencyProblem::Kind kind);

// One problem as a line of text: "kind: what, who" ("missing: vcl70,
// required by App, Tools"). shown turns each package name, unit name and
// reader's message into the form the line's reader sees (the terminal's
// safe form, or the text unchanged); a message and its cause are joined by a
// space.
std::string dependencyProblemLine(const DependencyReport& report, const DependencyProblem& problem,
                                  const std::function<std::string(const std::string&)>& shown);

// Walks the tree of report's packages as the text and the window show it:
// depth first, each package's requirements in table order; a package is
// expanded where the walk first meets it, and a later meeting is visited as
// repeated, without its requirements. depth is 0 for the root.
void walkDependencyTree(const DependencyReport& report,
                        const std::function<void(size_t index, size_t depth, bool repeated)>& visit);

} // namespace quillon
