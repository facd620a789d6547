/*
 * Escapes text for the tool's two kinds of output. jsonString works byte by byte and passes
 * everything from 0x20 up through, apart from quotes and backslashes; terminalText walks whole
 * UTF-8 sequences, because some control characters take two bytes.
 */
#include "cli/Json.h"

#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/Utf8.h"

#include <cstdio>

namespace quillon::cli {

std::string jsonString(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    // Read as unsigned, UTF-8 bytes from 0x80 up cannot turn negative and fall under the control
    // character test.
    for (unsigned char c : s) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string terminalText(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F)
                appendByteEscape(out, c);
            else
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        const size_t length = utf8SequenceLength(s, i);
        // A byte that starts no valid sequence is escaped alone and reading resumes at the next
        // byte, so good text after it survives.
        if (length == 0) {
            appendByteEscape(out, c);
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // U+0080 to U+009F, the second set of control characters.
            appendByteEscape(out, static_cast<unsigned char>(s[i + 1]));
            // Both bytes are used up but only the second is shown, as it equals the code: C2 9B
            // prints as \x9B.
            i += 2;
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string terminalText(const QString& text)
{
    return terminalText(text.toStdString());
}

} // namespace quillon::cli
