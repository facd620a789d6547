#pragma once
// Internal to the names library: the C++ text of the types the '@'-name
// reader (MangledName.cpp) reads, as it writes them into a declaration.
//
// Types are written the way C++ declarators nest: pointers, references and
// arrays read outside-in from the name are kept as a list of declarator
// parts, which the innermost base or named type finally writes around
// itself, so that a pointer to an array or to a function comes out as
// "int (*)[4]" or "void __fastcall (*)(int)". Each part adds text in front
// of what the parts read before it give (a '*') and after it (an array's
// "[4]", a closing parenthesis), so the text is the fronts of the parts,
// last read first, then their backs, first read first.
//
// A function's return type comes last in the name but first in the text:
// it is written after the parameters and then moved to the front of the
// function's text (moveEndForward).
//
// The reader calls these for every type of every name, so the small ones
// stay here to be inlined.

#include "names/MangledNameParts.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::mangled {

// One part of a declarator: what a modifier adds around the declarator of
// the type it modifies.
struct DeclaratorPart {
    enum Kind : uint8_t {
        ConstAfter,    // a const pointer: "* const"
        VolatileAfter, // "* volatile"
        Pointer,
        Reference,
        RvalueReference,
        PointerParen, // a pointer to a function or an array: "(*)"
        ReferenceParen,
        RvalueReferenceParen,
        Closure, // "(__closure *)"
        Array,   // "[n]"
        KindCount,
    };
    Kind kind;
    uint32_t dimension; // of an Array
};

// What each kind of part writes in front; an array writes nothing there.
inline constexpr std::array<std::string_view, DeclaratorPart::KindCount> DeclaratorFronts{
    " const", " volatile", "*", "&", "&&", "(*", "(&", "(&&", "(__closure *", "",
};

inline std::string_view frontText(DeclaratorPart::Kind kind)
{
    return DeclaratorFronts[kind];
}

// Whether a part closes, after the type's declarator, the parenthesis it
// opened in front.
inline bool closesParen(DeclaratorPart::Kind kind)
{
    return kind == DeclaratorPart::PointerParen || kind == DeclaratorPart::ReferenceParen ||
           kind == DeclaratorPart::RvalueReferenceParen || kind == DeclaratorPart::Closure;
}

// The modifiers read so far of one type: declarator parts, outermost first,
// and the qualifiers written in front of the type's name ("const "). Only
// the first partCount and qualifierCount entries are set (one is made for
// every parameter, so the arrays are left unfilled).
struct Declarator {
    std::array<DeclaratorPart, MaxDepth + 1> parts;
    uint8_t partCount = 0;
    std::array<bool, MaxDepth + 1> volatileQualifier; // else const
    uint8_t qualifierCount = 0;

    bool add(DeclaratorPart::Kind kind, uint32_t dimension = 0)
    {
        if (partCount == parts.size())
            return false;
        parts[partCount++] = DeclaratorPart{kind, dimension};
        return true;
    }
    bool addQualifier(bool isVolatile)
    {
        if (qualifierCount == volatileQualifier.size())
            return false;
        volatileQualifier[qualifierCount++] = isVolatile;
        return true;
    }
    // Whether the declarator's text starts with '(' (a type name joined to
    // it takes a space first: "int (*)[4]").
    bool startsWithParen() const
    {
        for (size_t k = partCount; k-- > 0;) {
            const std::string_view front = frontText(parts[k].kind);
            if (!front.empty())
                return front.front() == '(';
        }
        return false; // only arrays: "[4]"
    }
    void appendQualifiers(std::string& out) const
    {
        for (size_t k = 0; k < qualifierCount; ++k)
            out += volatileQualifier[k] ? "volatile " : "const ";
    }
    void append(std::string& out) const
    {
        for (size_t k = partCount; k-- > 0;)
            out += frontText(parts[k].kind);
        for (size_t k = 0; k < partCount; ++k) {
            if (parts[k].kind == DeclaratorPart::Array) {
                char digits[16];
                const auto r = std::to_chars(digits, digits + sizeof digits, parts[k].dimension);
                out += '[';
                out.append(digits, r.ptr);
                out += ']';
            } else if (closesParen(parts[k].kind)) {
                out += ')';
            }
        }
    }
    // The qualifiers, then the type's name already in `name`, then the
    // declarator.
    void appendAround(std::string& out, std::string_view name) const
    {
        appendQualifiers(out);
        out.append(name);
        appendJoined(out);
    }
    void appendJoined(std::string& out) const
    {
        if (startsWithParen())
            out += ' ';
        append(out);
    }
};

// A built-in type as the name codes it: its C++ name, and how many bytes
// the code takes.
struct BuiltinType {
    std::string_view name; // empty: no built-in type
    size_t codeLength = 0;
};

// The built-in type whose code starts with `c`, `next` being the byte after
// it ('\0' at the end of the name): one letter, or 'u' and a letter for the
// unsigned types, "zc" for signed char.
inline BuiltinType builtinType(char c, char next)
{
    switch (c) {
    case 'u':
        switch (next) {
        case 'c':
            return {"unsigned char", 2};
        case 's':
            return {"unsigned short", 2};
        case 'i':
            return {"unsigned int", 2};
        case 'l':
            return {"unsigned long", 2};
        case 'j':
            return {"unsigned __int64", 2};
        default:
            return {};
        }
    case 'z':
        if (next != 'c')
            return {};
        return {"signed char", 2};
    case 'v':
        return {"void", 1};
    case 'c':
        return {"char", 1};
    case 'b':
        return {"wchar_t", 1};
    case 's':
        return {"short", 1};
    case 'i':
        return {"int", 1};
    case 'l':
        return {"long", 1};
    case 'j':
        return {"__int64", 1};
    case 'f':
        return {"float", 1};
    case 'd':
        return {"double", 1};
    case 'g':
        return {"long double", 1};
    case 'o':
        return {"bool", 1};
    default:
        return {};
    }
}

// The C++ operator name of a "$b..." member code ("add" gives "+", "new"
// gives " new", to follow "operator"); nullptr for a code of no operator.
const char* operatorText(std::string_view code);

// Appends the member name of a constructor, destructor or operator of code
// `code` ("ctr", "dtr", "add", ...); the last owner segment's rendering
// lies in `out` at [ownerBegin, ownerBegin + ownerSize).
void appendSpecialMember(std::string& out, std::string_view code, size_t ownerBegin, size_t ownerSize);

// Moves the end of `s` from `from` on to `to`, the text between them
// following it. The end (a return type and a calling convention) is nearly
// always short: it goes through a buffer on the stack, which is much
// quicker than a general rotation.
inline void moveEndForward(std::string& s, size_t to, size_t from)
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
