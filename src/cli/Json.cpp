#include "cli/Json.h"

#include "util/Codepage.h"

#include <cstdio>

namespace quillon::cli {

std::string jsonString(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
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

std::string ansiToUtf8(std::string_view ansiBytes)
{
    return fromAnsi(ansiBytes).toStdString();
}

std::string jsonAnsi(std::string_view ansiBytes)
{
    return jsonString(ansiToUtf8(ansiBytes));
}

} // namespace quillon::cli
