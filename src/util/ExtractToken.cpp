#include "util/ExtractToken.h"

#include "util/AsciiText.h"

#include <algorithm>
#include <cstdint>

namespace quillon {

TokenSpan extractTokenView(std::string_view S, char Marker, char Delimiter, int From, int MaxLen)
{
    // 64-bit arithmetic: From and MaxLen come from callers, lengths from
    // files, and none of the sums may wrap.
    const int64_t len = static_cast<int64_t>(S.size());
    int64_t n = len;
    if (Delimiter != '\0' && MaxLen >= 1 && MaxLen <= len)
        n = MaxLen;
    int64_t endPos = int64_t(From) + n;

    int64_t start = From;
    if (Marker != '\0') {
        // The part searched: from From, at most From + N characters, never
        // beyond the text. A From before 1 searches from the first character.
        const int64_t first = std::max<int64_t>(From, 1);
        if (first <= len) {
            const int64_t partLen = std::min<int64_t>(std::max<int64_t>(int64_t(From) + n, 0), len - first + 1);
            const char m = asciiUpper(Marker);
            for (int64_t k = 0; k < partLen; ++k) {
                if (asciiUpper(S[static_cast<size_t>(first - 1 + k)]) == m) {
                    start = first + k + 1;
                    break;
                }
            }
        }
    }

    // The token is one contiguous run of S: from Start up to where the scan
    // stops, so it is returned as a view rather than built char by char.
    int64_t i = start;
    const int64_t tokenStart = start;
    for (; i < endPos; ++i) {
        const char ch = (i >= 1 && i <= len) ? S[static_cast<size_t>(i - 1)] : '\0';
        if (ch == '\0' || (Delimiter != '\0' && ch == Delimiter)) {
            endPos = i;
            break;
        }
    }
    TokenSpan r;
    if (i > tokenStart)
        r.token = S.substr(static_cast<size_t>(tokenStart - 1), static_cast<size_t>(i - tokenStart));
    r.endPos = static_cast<int>(std::clamp<int64_t>(endPos, INT32_MIN, INT32_MAX));
    return r;
}

void ExtractToken(std::string_view S, char Marker, char Delimiter, int From, int MaxLen, int& EndPos,
                  std::string& Token)
{
    const TokenSpan r = extractTokenView(S, Marker, Delimiter, From, MaxLen);
    Token.assign(r.token);
    EndPos = r.endPos;
}

} // namespace quillon
