#pragma once
// Internal to the names library: what its readers share. The calling
// conventions of the '@' scheme, the Itanium-scheme reader that the
// '@'-name reader in MangledName.cpp hands "_Z" names to, and the
// declaration text pieces (Declarator.h).

#include "names/MangledName.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::mangled {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Deepest nesting of types, templates and function types we follow.
constexpr int MaxDepth = 32;

// A calling convention as a signature spells it ("qq" and its code, right
// after the signature's 'q') and as the declaration writes it.
struct ConventionCode {
    char code;
    CallingConvention convention;
    std::string_view keyword;
};

inline constexpr std::array<ConventionCode, 4> ConventionCodes{{
    {'r', CallingConvention::Register, "__fastcall"},
    {'s', CallingConvention::Stdcall, "__stdcall"},
    {'c', CallingConvention::Cdecl, "__cdecl"},
    {'p', CallingConvention::Pascal, "__pascal"},
}};

// The convention a code after "qq" names; None for a byte that names none
// (the "qq" then is no convention but the start of the parameters).
constexpr CallingConvention conventionOfCode(char code)
{
    for (const ConventionCode& row : ConventionCodes)
        if (row.code == code)
            return row.convention;
    return CallingConvention::None;
}

// The keyword a declaration writes for a convention; empty for None.
constexpr std::string_view conventionKeyword(CallingConvention convention)
{
    for (const ConventionCode& row : ConventionCodes)
        if (row.convention == convention)
            return row.keyword;
    return {};
}

// Splits a "_Z" name into owner segments and member; nullopt when the
// nested name does not read.
std::optional<MangledName> itaniumSplit(std::string_view s);

// Appends the declaration of a "_Z" name as the C++ run-time renders it;
// false when it does not render. With memberStart, also gives where its
// member text begins: after the owner's qualified name when the name splits
// and the text starts with that name, else at the end (no member text).
bool appendItaniumDeclaration(std::string_view exportName, std::string& out, size_t* memberStart);

} // namespace quillon::mangled
