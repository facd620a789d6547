#pragma once
// Internal to the names library: the Itanium-scheme reader that the
// '@'-name reader in MangledName.cpp hands "_Z" names to.

#include "names/MangledName.h"

#include <optional>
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

// The declaration of a "_Z" name as the C++ run-time renders it, its member
// text cut after the owner's qualified name when the name splits.
std::optional<Declaration> itaniumDeclaration(std::string_view exportName);

} // namespace quillon::mangled
