/*
 * Holds the range and text checks shared by the package readers, and their access to the header.
 * readDcpHeader copies the header bytes out of the stream once, and headerField then takes single
 * values from that copy without moving the stream.
 */
#include "dcp/DcpChecks.h"

#include "util/AsciiText.h"
#include "util/ByteView.h"
#include "util/Codepage.h"
#include "util/Utf8.h"

#include <cstring>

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
        // Compared as unsigned, since bytes from 0x80 up would be negative in a signed char and
        // pass for control bytes.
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
    // Only the size of this view matters; there are no bytes behind its null pointer.
    return ByteView(nullptr, size).has(off, len);
}

Status readDcpHeader(ByteStream& stream, DcpHeader& header)
{
    stream.seek(0);
    stream.load(DcpHeaderSize);
    // The stream may hold more than was asked for, so the view is cut to the header; a short file
    // shows as a shorter view.
    const std::string_view head = stream.rest().substr(0, DcpHeaderSize);
    if (head.size() < DcpHeaderSize)
        return refused("the file ends inside the header, after " + decimal(head.size()) + " bytes");
    std::memcpy(header.data(), head.data(), header.size());
    return {};
}

uint32_t headerField(const DcpHeader& header, size_t off)
{
    uint32_t v = 0;
    // Copied because off need not be aligned for a uint32_t; the caller keeps off + 4 within the
    // header.
    std::memcpy(&v, header.data() + off, sizeof v);
    return v;
}

} // namespace quillon::dcp_detail
