#pragma once
// The one test for well-formed UTF-8 (RFC 3629): overlong forms, surrogates
// and values past U+10FFFF are not well-formed.

#include <cstddef>
#include <string_view>

namespace quillon {

// The length of the well-formed UTF-8 sequence at s[i] (1 for an ASCII
// byte), 0 when the byte there starts none. i < s.size().
size_t utf8SequenceLength(std::string_view s, size_t i);

// True when the whole of s is well-formed UTF-8.
bool isWellFormedUtf8(std::string_view s);

} // namespace quillon
