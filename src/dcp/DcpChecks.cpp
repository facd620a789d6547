#include "dcp/DcpChecks.h"

#include "util/AsciiText.h"
#include "util/ByteView.h"
#include "util/Codepage.h"
#include "util/Utf8.h"

namespace quillon::dcp_detail {

std::string hexByte(uint8_t b)
{
    return "0x" + hexText(b, 2);
}

std::string decimal(uint64_t v)
{
    return std::to_string(v);
}

std::optional<std::string> notText(std::string_view name, bool utf8)
{
    for (char c : name) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F)
            return "the control byte " + hexByte(b);
    }
    if (utf8) {
        if (!isWellFormedUtf8(name))
            return std::string("bytes that are not UTF-8");
        return std::nullopt;
    }
    // The code page leaves the byte undefined when it gives U+FFFD for it.
    for (char c : name) {
        if (!ansiDefines(static_cast<unsigned char>(c)))
            return "the byte " + hexByte(static_cast<uint8_t>(c)) + ", which code page " + ansiCodepageName() +
                   " does not define";
    }
    return std::nullopt;
}

bool fits(uint64_t off, uint64_t len, uint64_t size)
{
    return ByteView(nullptr, size).has(off, len);
}

} // namespace quillon::dcp_detail
