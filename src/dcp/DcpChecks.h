#pragma once
// The checks and texts that the readers of the compiled package forms
// share: whether a range lies inside the bytes, whether a name is text, how
// numbers appear in a reason, and the failure that refuses a layout of the
// counted and extended forms.

#include "dcp/CompiledPackageReader.h"
#include "util/ByteStream.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon::dcp_detail {

// "0x1F".
std::string hexByte(uint8_t b);

// "1234".
std::string decimal(uint64_t v);

// Why a stored name is not text, or nothing when it is: no control byte,
// and well-formed UTF-8 (utf8) or defined in the ANSI code page.
std::optional<std::string> notText(std::string_view name, bool utf8);

// [off, off + len) lies inside size bytes; no sum can overflow.
bool fits(uint64_t off, uint64_t len, uint64_t size);

// A layout the reader refuses, for the reason given (without the
// signature, which the caller puts before it); refusedAt for a reason that
// names an offset, the first one it names.
inline Failure refused(std::string why)
{
    return Failure(ErrorKind::Malformed, std::move(why));
}
inline Failure refusedAt(uint64_t offset, std::string why)
{
    return Failure(ErrorKind::Malformed, std::move(why)).atOffset(offset);
}

// Reads the header of a counted or extended form from the start of the
// stream into header; refuses a file that ends inside it.
Status readDcpHeader(ByteStream& stream, DcpHeader& header);

// The little-endian 32-bit field of the header at off.
uint32_t headerField(const DcpHeader& header, size_t off);

} // namespace quillon::dcp_detail
