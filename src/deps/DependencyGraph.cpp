/*
 * Writes a finished dependency report as DOT text in two stages. The problems are first reduced to
 * a mark per package and a set of cycle edges, then the boxes and arrows are written with those
 * marks looked up. Package indices serve as node names, so names from files appear only inside
 * escaped labels.
 */
#include "deps/DependencyGraph.h"

#include "util/AsciiText.h"

#include <set>
#include <utility>

namespace quillon {

std::string dotString(std::string_view utf8)
{
    std::string out = "\"";
    for (char ch : utf8) {
        // Made unsigned so that UTF-8 bytes from 0x80 up are not taken for control characters
        // where char is signed.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7F) {
            // Shown as text: a backslash for DOT is written twice.
            out += '\\';
            appendByteEscape(out, c);
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

std::string dependencyDot(const DependencyReport& report)
{
    const auto& packages = report.packages;
    std::vector<char> troubled(packages.size(), 0);
    std::set<std::pair<size_t, size_t>> cycleEdges;
    for (const DependencyProblem& p : report.problems) {
        if (p.kind == DependencyProblem::Kind::MixedCompilers)
            continue; // every package with a compiler: the labels tell
        if (p.kind == DependencyProblem::Kind::MissingExport) {
            troubled[p.packages.back()] = 1; // the package that lacks the name, not its importer
            continue;
        }
        for (size_t i : p.packages)
            troubled[i] = 1;
        // The modulo closes the ring: packages 0, 2, 5 give the edges 0-2, 2-5 and 5-0, and a
        // package requiring itself gives 0-0.
        if (p.kind == DependencyProblem::Kind::Cycle)
            for (size_t i = 0; i < p.packages.size(); ++i)
                cycleEdges.insert({p.packages[i], p.packages[(i + 1) % p.packages.size()]});
    }

    std::string out = "digraph dependencies {\n";
    out += "  node [shape=box, fontname=\"sans-serif\"];\n";
    for (size_t i = 0; i < packages.size(); ++i) {
        const DependencyPackage& p = packages[i];
        const std::string second = p.status == DependencyStatus::Found
                                       ? (p.compiler ? p.compiler->text : std::string("compiler unknown"))
                                       : std::string(dependencyStatusText(p.status));
        // Two lines, parted by DOT's own line break.
        std::string label = dotString(p.name);
        // Dropping this closing quote and the second literal's opening one joins both into a
        // single literal, each part already escaped.
        label.pop_back();
        label += "\\n" + dotString(second).substr(1);
        out += "  p" + std::to_string(i) + " [label=" + label;
        // Index 0 is the root, which gets a thicker border.
        if (i == 0)
            out += ", penwidth=2";
        if (p.status == DependencyStatus::Missing)
            out += ", style=dashed";
        if (troubled[i])
            out += ", color=red, fontcolor=red";
        out += "];\n";
    }
    for (size_t i = 0; i < packages.size(); ++i) {
        // requiredIndex repeats a package when two required names lead to it; the set keeps one
        // arrow for each pair.
        std::set<size_t> drawn;
        for (size_t to : packages[i].requiredIndex) {
            if (!drawn.insert(to).second)
                continue;
            out += "  p" + std::to_string(i) + " -> p" + std::to_string(to);
            if (cycleEdges.count({i, to}))
                out += " [color=red]";
            out += ";\n";
        }
    }
    out += "}\n";
    return out;
}

} // namespace quillon
