// The declaration text pieces that are not written for every type: operator
// and special member names, and the move of a return type to the front.
#include "names/Declarator.h"

#include <algorithm>

namespace quillon::mangled {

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
        out.append(out, ownerBegin, std::min(angle, ownerSize));
    } else if (const char* op = operatorText(code)) {
        out.append("operator").append(op);
    } else {
        out.append("operator $b").append(code);
    }
}

// The end (a return type and a calling convention) is nearly always short:
// it goes through a buffer on the stack, which is much quicker than a
// general rotation.
void moveEndForward(std::string& s, size_t to, size_t from)
{
    const size_t moved = s.size() - from;
    if (moved == 0)
        return;
    char* const d = s.data();
    std::array<char, 256> buffer;
    if (moved > buffer.size()) {
        std::rotate(d + to, d + from, d + s.size());
        return;
    }
    std::copy_n(d + from, moved, buffer.data());
    std::copy_backward(d + to, d + from, d + from + moved);
    std::copy_n(buffer.data(), moved, d + to);
}

} // namespace quillon::mangled
