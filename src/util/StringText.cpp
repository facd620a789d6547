/*
 * Doubles quotes in text and cuts strings out of a ByteStream; both readers search the unread
 * bytes for a zero first, then move the stream past what they used.
 */
#include "util/StringText.h"

namespace quillon {

std::string escapeQuotes(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 8);
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out;
}

std::string readZString(ByteStream& stream)
{
    const std::string_view rest = stream.rest();
    const size_t zero = rest.find('\0');
    if (zero == std::string_view::npos) {
        stream.skip(static_cast<int64_t>(rest.size()));
        // Running out of bytes before a zero is marked as a failure, though the text found is
        // still returned.
        stream.fail();
        return std::string(rest);
    }
    stream.skip(static_cast<int64_t>(zero) + 1);
    return std::string(rest.substr(0, zero));
}

std::string readCountedString(ByteStream& stream, int count)
{
    if (count <= 0)
        return {};
    const std::string_view rest = stream.rest();
    const size_t want = static_cast<size_t>(count);
    const std::string_view window = rest.substr(0, want);
    const size_t zero = window.find('\0');
    if (zero != std::string_view::npos) {
        // With count 8 and bytes "AB", zero, the stream moves 3 bytes, not 8.
        stream.skip(static_cast<int64_t>(zero) + 1);
        return std::string(window.substr(0, zero));
    }
    stream.skip(static_cast<int64_t>(window.size()));
    if (window.size() < want)
        stream.fail();
    return std::string(window);
}

} // namespace quillon
