#pragma once
// Internal to the names library: the Itanium-scheme reader that the
// '@'-name reader in MangledName.cpp hands "_Z" names to.

#include "names/MangledName.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon::mangled {

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Splits a "_Z" name into owner segments and member; false when the nested
// name does not read.
bool itaniumSplit(std::string_view s, MangledName& out);

// Appends the declaration of a "_Z" name as the C++ run-time renders it;
// false when it does not render. With memberStart, also gives where its
// member text begins: after the owner's qualified name when the name splits
// and the text starts with that name, else at the end (no member text).
bool appendItaniumDeclaration(std::string_view exportName, std::string& out, size_t* memberStart);

} // namespace quillon::mangled
