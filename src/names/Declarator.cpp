// The declaration text pieces that are not written for every type: operator
// and special member names.
#include "names/Declarator.h"

#include <algorithm>

namespace quillon::mangled {

// Spells member codes as C++ by two routes: operators come from a fixed table, while constructors
// and destructors reuse the class name already written to the output, so the owner must be
// appended first. The lookup needs an exact match, and its nullptr for a code outside the table
// sends the caller on to a raw "$b" spelling.
const char* operatorText(std::string_view code)
{
    struct Op {
        std::string_view code;
        const char* text;
    };
    static constexpr Op ops[] = {
        {"add", "+"},    {"sub", "-"},        {"mul", "*"},      {"div", "/"},         {"mod", "%"},   {"and", "&"},
        {"or", "|"},     {"xor", "^"},        {"not", "!"},      {"cmp", "~"},         {"asg", "="},   {"eql", "=="},
        {"neq", "!="},   {"lss", "<"},        {"gtr", ">"},      {"leq", "<="},        {"geq", ">="},  {"land", "&&"},
        {"lor", "||"},   {"inc", "++"},       {"dec", "--"},     {"lsh", "<<"},        {"rsh", ">>"},  {"rplu", "+="},
        {"rmin", "-="},  {"rmul", "*="},      {"rdiv", "/="},    {"rmod", "%="},       {"rand", "&="}, {"ror", "|="},
        {"rxor", "^="},  {"rlsh", "<<="},     {"rrsh", ">>="},   {"subs", "[]"},       {"call", "()"}, {"arow", "->"},
        {"new", " new"}, {"dele", " delete"}, {"nwa", " new[]"}, {"dla", " delete[]"},
    };
    for (const Op& op : ops)
        if (op.code == code)
            return op.text;
    return nullptr;
}

void appendSpecialMember(std::string& out, std::string_view code, size_t ownerBegin, size_t ownerSize)
{
    const bool ctr = code == "ctr";
    if (ctr || code == "dtr") {
        // The class name without template arguments.
        const size_t angle = std::string_view(out).substr(ownerBegin, ownerSize).find('<');
        if (!ctr)
            out += '~';
        // Copies by offset within the same string, as growth may move its buffer. With
        // "TList<int>" as owner, angle is 5 and "TList" is added; without a '<', angle is npos and
        // the minimum takes the whole segment.
        out.append(out, ownerBegin, std::min(angle, ownerSize));
    } else if (const char* op = operatorText(code)) {
        out.append("operator").append(op);
    } else {
        // An unknown code stays readable in the name: "xyz" gives "operator $bxyz".
        out.append("operator $b").append(code);
    }
}

} // namespace quillon::mangled
