#include "util/ExtractToken.h"

#include "util/AsciiText.h"

#include <algorithm>
#include <cstdint>

namespace quillon {

TokenSpan extractTokenView(std::string_view text, char marker, char delimiter, int from, int maxLen)
{
    // 64-bit arithmetic: from and maxLen come from callers, lengths from
    // files, and none of the sums may wrap.
    const int64_t len = static_cast<int64_t>(text.size());
    int64_t n = len;
    if (delimiter != '\0' && maxLen >= 1 && maxLen <= len)
        n = maxLen;
    int64_t endPos = int64_t(from) + n;

    int64_t start = from;
    if (marker != '\0') {
        // The part searched: from `from`, at most from + n characters, never
        // beyond the text. A `from` before 1 searches from the first character.
        const int64_t first = std::max<int64_t>(from, 1);
        if (first <= len) {
            const int64_t partLen = std::min<int64_t>(std::max<int64_t>(int64_t(from) + n, 0), len - first + 1);
            const char m = asciiUpper(marker);
            for (int64_t k = 0; k < partLen; ++k) {
                if (asciiUpper(text[static_cast<size_t>(first - 1 + k)]) == m) {
                    start = first + k + 1;
                    break;
                }
            }
        }
    }

    // The token is one contiguous run of text: from start up to where the scan
    // stops, so it is returned as a view rather than built char by char.
    int64_t i = start;
    const int64_t tokenStart = start;
    for (; i < endPos; ++i) {
        const char ch = (i >= 1 && i <= len) ? text[static_cast<size_t>(i - 1)] : '\0';
        if (ch == '\0' || (delimiter != '\0' && ch == delimiter)) {
            endPos = i;
            break;
        }
    }
    TokenSpan r;
    if (i > tokenStart)
        r.token = text.substr(static_cast<size_t>(tokenStart - 1), static_cast<size_t>(i - tokenStart));
    r.endPos = static_cast<int>(std::clamp<int64_t>(endPos, INT32_MIN, INT32_MAX));
    return r;
}

void extractToken(std::string_view text, char marker, char delimiter, int from, int maxLen, int& endPos,
                  std::string& token)
{
    const TokenSpan r = extractTokenView(text, marker, delimiter, from, maxLen);
    token.assign(r.token);
    endPos = r.endPos;
}

} // namespace quillon
