#pragma once
// The compiled package file (.dcp) as far as a package source needs it.
// Little-endian; offsets count from the start of the file; names are 8-bit
// ANSI text (UTF-8 in the "PKG9" form), a zero byte ending each.
//
// The first four bytes tell the form. "PKG" and a digit 4 to 9 is one of the
// later forms described further down; "PKX" and any byte, or "PKG" and any
// byte other than a digit 0 to 9, is a form nobody has described and is
// refused. Every other file, "PKG0" to "PKG3" included, is read by the first
// form:
//
//   header, 32 bytes:
//     +12 i32 length of the contained-unit area
//     +16 i32 offset of the contained-unit area (the required names end there)
//     +20 u32 image base
//     +29 u8  build byte: 0 = may be rebuilt implicitly, else never
//   required package names from offset 32 up to the area offset, each
//     zero-terminated, no count
//   contained-unit area: records until the area length is used up
//     +0  u32 offset of the lead block (only the last record's counts)
//     +20 unit name, zero-terminated          (record: 21 + n bytes)
//   lead block, at the offset from the last unit record
//     +20 u8 L, +21 L name bytes, 6 more      (block: L + 27 bytes)
//   file records right after the lead block
//     +0 u8 N, +1 N name bytes, then a u32 marker (FFFFFFFF ends the list)
//     and 2 more bytes                         (record: N + 7 bytes)
//
// Every record is read from the position computed from the stored lengths,
// never from where the previous read stopped, so a name with a zero byte
// inside does not shift what follows. Nothing in this form is checked: any
// bytes are read by its layout. When the bytes end before the layout does,
// the walk stops there and keeps every name it read completely.
//
// The later forms ("PKG4" to "PKG9") keep the header offsets of the first
// form and add two counts:
//
//   header, 32 bytes:
//     +0  4 bytes signature
//     +4  u32 number of required packages (R)
//     +8  u32 number of contained units (U)
//     +12 u32 length of the contained-unit area
//     +16 u32 offset of the contained-unit area (the names end there)
//     +20 u32 image base
//   names from offset 32 up to the area offset, each zero-terminated: R + 1
//     names when the first is the package's own library file name
//     ("bplMyPkg.so", "MyPkg.bpl"), else R required packages
//   contained-unit area: U records, in order, inside the area
//     "PKG4":         20 bytes, unit name                 (20 + n + 1)
//     "PKG5".."PKG8": 24 bytes, unit name                 (24 + n + 1)
//     "PKG9":         28 bytes, unit name, a second name  (28 + n + 1 + m + 1)
//   The second name of a "PKG9" record is checked as text and not kept.
//   The unit named like the file is left out, as in the first form. What
//   follows the area is not read: these forms give no file list, and the
//   other header bytes (the first form's build byte among them) keep no
//   meaning known here.
//
// Here every count and offset is checked against the file before the names
// are read (all counts are bounded by the bytes, so none drives a large
// allocation): the area must lie inside the file, the names must end exactly
// at the area offset and number R or R + 1, U records must fit the area, and
// every name must be text (no control byte; in the ANSI code page defined,
// in "PKG9" valid UTF-8). A file that breaks any of this, or is cut short, is
// refused with the reason, and nothing of it is kept.
//
// A file is read piecewise, a window at a time at the offsets the layout
// names, and never as a whole: a huge file costs only the parts the walk
// visits, and what the reader holds grows with the names it gives, at about
// one byte more than each name.

#include "dcp/DcpNameList.h"
#include "util/ByteStream.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

using DcpHeader = std::array<uint8_t, 32>;

constexpr uint32_t DcpFileListEnd = 0xFFFFFFFF;

struct DcpContents {
    DcpHeader header{};           // as far as the file has it, zeros after
    std::string signature;        // the first four bytes when they name a form ("PKG7"), else empty
    int version = 3;              // 3 for the first form, 4 to 9 for "PKG4" to "PKG9"
    std::string libraryFileName;  // the package's own library file as stored, when the file names it
    DcpNameList requiredPackages; // file order, as stored ("vcl30", "rtl70.bpl")
    DcpNameList containedUnits;   // file order, without the unit named like the file
    DcpNameList files;            // linked file names, file order
    // False when the bytes ended before the layout did (inside the header,
    // a name, a record, or before the end of the file list).
    bool complete = true;
    // Why the file cannot be read, beginning with what its signature is
    // ("signature PKX0"); empty when it was read. A refused file keeps
    // nothing but its signature.
    std::string unreadable;

    uint32_t imageBase() const;
    uint8_t buildByte() const;
};

// The record readers. Each starts at the stream's position, which the caller
// has set to the start of the record, and loads what it reads into the
// stream's window itself. After a reader, stream.ended() tells whether the
// bytes ran out inside the record; what it gives is then only what was there
// (over a file, for a name without its zero byte, possibly less).

// Reads the header (and, as the header read takes 36 bytes, the first four
// name bytes with it), then the required names from offset 32 while the
// running offset is below the area offset, appending them to names. Returns
// the area offset.
int32_t ReadDCPRequires(ByteStream& stream, DcpHeader& header, DcpNameList& names);

// One contained-unit record: its first four bytes (the lead block offset)
// and its unit name. Returns the record length 21 + n.
int64_t ReadDCPUnitRecord(ByteStream& stream, uint32_t& leadOffset, std::string& name);

// The lead block: its name, which nobody uses. Returns the length L + 27.
int64_t ReadDCPLeadBlock(ByteStream& stream, std::string& name);

// One file record: the name (a counted string, an early zero allowed) and
// the four-byte marker right after the bytes the name reading consumed.
// Sets recordLength to N + 7.
void ReadDCPFileRecord(ByteStream& stream, std::string& name, uint32_t& marker, int64_t& recordLength);

// Walks a compiled package from the start of the stream, by the form its
// signature names. ownName is the
// package's own name (the file name without folder and extension); the
// contained unit of that name, compared ignoring case in the user's locale,
// is left out.
DcpContents readDcpStream(ByteStream& stream, const QString& ownName);

// The same over bytes in memory.
DcpContents readDcpBytes(std::string_view bytes, const QString& ownName);

// Reads a compiled package file. Throws quillon::Error "Cannot open file %s",
// or "%s is not a compiled package that Quillon can read (%s)" with the file
// name and the reason when the file is refused.
DcpContents ReadDCP(const std::string& fileName);

} // namespace quillon
