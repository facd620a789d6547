#pragma once
// The reader of the first compiled package form (Delphi 3, and every file
// whose signature names no other form) and the record readers it is built
// on; its layout is described in CompiledPackageReader.h.

#include "dcp/CompiledPackageReader.h"

#include <cstdint>
#include <string>

namespace quillon::dcp_detail {

// The record readers. Each starts at the stream's position, which the caller
// has set to the start of the record, and loads what it reads into the
// stream's window itself. After a reader, stream.ended() tells whether the
// bytes ran out inside the record; what it gives is then only what was there
// (over a file, for a name without its zero byte, possibly less).

// Reads the header (and, as the header read takes 36 bytes, the first four
// name bytes with it), then the required names from offset 32 while the
// running offset is below the area offset, appending them to names. Returns
// the area offset.
int32_t readDcpRequires(ByteStream& stream, DcpHeader& header, DcpNameList& names);

// One contained-unit record: its first four bytes (the lead block offset)
// and its unit name. Returns the record length 21 + n.
int64_t readDcpUnitRecord(ByteStream& stream, uint32_t& leadOffset, std::string& name);

// The lead block: its name, which nobody uses. Returns the length L + 27.
int64_t readDcpLeadBlock(ByteStream& stream, std::string& name);

// One file record: the name (a counted string, an early zero allowed) and
// the four-byte marker right after the bytes the name reading consumed.
// Sets recordLength to N + 7.
void readDcpFileRecord(ByteStream& stream, std::string& name, uint32_t& marker, int64_t& recordLength);

// Walks the first form from the start of the stream into out. Nothing is
// checked and nothing refused: when the bytes end before the layout does,
// the walk stops there, keeps every name it read completely and sets
// out.complete to false.
void readFirstForm(ByteStream& stream, DcpContents& out);

} // namespace quillon::dcp_detail
