#pragma once
// The token extractor that every split of an export name uses.
//
// Positions are 1-based character positions. Position length + 1 is the end
// of the text; reading there or later gives NUL, and so does reading before
// position 1. A Marker or Delimiter of '\0' means "none" (a NUL delimiter
// and no delimiter behave alike, because the scan stops at NUL anyway).
//
//   1. Token := empty.
//   2. Limit N := length of S; when Delimiter is given and 1 <= MaxLen <=
//      length of S, N := MaxLen.
//   3. EndPos := From + N.
//   4. Start := From. With a Marker, look for it (ASCII letters ignoring
//      case) in the part of S that begins at From and is at most From + N
//      characters long; when found at offset P of that part (P from 1),
//      Start := From + P, just after the marker.
//   5. Scan I from Start while I < EndPos: a Delimiter or NUL sets EndPos :=
//      I and stops; any other character is appended to Token.
//
// So EndPos ends up at the delimiter, at length + 1 when the text ran out,
// or stays From + N when the limit ran out first. Chained calls pass the
// previous EndPos as the next From, so the next marker is found right there.

#include <string>
#include <string_view>

namespace quillon {

struct TokenSpan {
    std::string_view token; // a view into the text passed in
    int endPos = 0;
};

// The extractor without copying: the token is a view into S.
TokenSpan extractTokenView(std::string_view S, char Marker, char Delimiter, int From, int MaxLen = 0);

// The seven-parameter form.
void ExtractToken(std::string_view S, char Marker, char Delimiter, int From, int MaxLen, int& EndPos,
                  std::string& Token);

} // namespace quillon
