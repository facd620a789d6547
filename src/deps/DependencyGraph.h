#pragma once
// The dependency set as a Graphviz graph (DOT text): one box per package
// with its name and its compiler or status, one arrow per requirement.
// Missing packages are drawn dashed; every package named by a problem (of
// a missing export, the package that lacks it) and every arrow of a cycle
// is drawn in red. `dot -Tsvg` turns it into a
// picture.

#include "deps/DependencyResolver.h"

#include <string>
#include <string_view>

namespace quillon {

std::string dependencyDot(const DependencyReport& report);

// A DOT string literal (with quotes) of UTF-8 text: quotes and backslashes
// escaped, line breaks and other control characters shown as \xNN, so that
// no name can end the literal or break the graph's lines.
std::string dotString(std::string_view utf8);

} // namespace quillon
