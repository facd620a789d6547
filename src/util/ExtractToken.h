#pragma once
// The token extractor that every split of an export name uses.
//
// Positions count characters from 1, as the names' own tools count them:
// position length + 1 is the end of the text; reading there or later gives
// NUL, and so does reading before position 1. A marker or delimiter of '\0'
// means "none" (a NUL delimiter and no delimiter behave alike, because the
// scan stops at NUL anyway).
//
// The window the token is taken from starts at `from` and is the whole text
// long, or maxLen characters when a delimiter is given and maxLen lies
// between 1 and the text's length. With a marker, the token starts just
// after the marker's first occurrence in that window (ASCII letters compared
// ignoring case), else at `from`. The token then runs up to the first
// delimiter or NUL before the window's end; the end position returned is
// where it stopped: at the delimiter, at length + 1 when the text ran out,
// or at the window's end when the limit ran out first. Chained calls pass
// one call's end position as the next one's `from`, so the next marker is
// found right there.

#include <string>
#include <string_view>

namespace quillon {

struct TokenSpan {
    std::string_view token; // a view into the text passed in
    int endPos = 0;
};

// The extractor without copying: the token is a view into text.
TokenSpan extractTokenView(std::string_view text, char marker, char delimiter, int from, int maxLen = 0);

// The same with the token copied into token and the end position into
// endPos.
void extractToken(std::string_view text, char marker, char delimiter, int from, int maxLen, int& endPos,
                  std::string& token);

} // namespace quillon
