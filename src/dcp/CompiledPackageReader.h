#pragma once
// The compiled package file (.dcp) as far as a package source needs it.
// Little-endian; offsets count from the start of the file; names are 8-bit
// ANSI text (UTF-8 in the "PKG9" form), a zero byte ending each.
//
// The first four bytes tell the form. "PKG" and a digit 4 to 9 is one of the
// counted forms and "PKX0" the extended form, both described further down;
// "PKX" and any other byte, or "PKG" and any byte other than a digit 0 to 9,
// is a form nobody has described and is refused. Every other file, "PKG0" to
// "PKG3" included, is read by the first form:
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
// The form of Delphi 2007 and later, "PKX0", keeps the 32-byte header and
// adds a unit table whose entries point at the compiled units that the file
// holds after it:
//
//   header, 32 bytes:
//     +0  "PKX0"
//     +4  u32 number of required packages (R)
//     +8  u32 number of unit table entries (U): every unit compiled into the
//         package, implicit ones included, and one for the package's own
//         module; SysInit is not counted
//     +12 u32 length of the unit table
//     +16 u32 offset of the unit table (the names end there)
//     +20 u32 image base
//     +24 u32 flags: bit 0 set when the package is never built implicitly
//     +28 u32 length of the library file name
//   names from offset 32 up to the table, each zero-terminated, no length:
//     the library file name ("ACBr_Comum.bpl", with any library suffix),
//     then the R required packages as the requires clause names them
//     ("rtl", "vcl"), in the reverse of the clause's order
//   unit table: U entries, each a fixed record, the unit name and a second
//     name, both zero-terminated (the second one empty in every file seen).
//     The record is 48 bytes up to Delphi 2010 and 60 bytes from XE on; the
//     size that fits is the one whose walk of U entries ends exactly at the
//     table's end and whose first record's +0 is that end.
//       +0      u32 file offset of the entry's compiled unit
//       last 4  u32 unit flags, low 16 bits (2007 leaves other bits in the
//               high half): 3 for the package's own module, $280 seen on a
//               weak package unit, 0 otherwise (implicit units included)
//     The entry whose name starts with "." is the package's own module; the
//     rest of its name is the package's name. The others come in link
//     order, not in the source's order.
//   the compiled units, back to back from the table's end to the file's
//     end. The first one's 32-bit magic tells the compiler by its top byte
//     ($12 Delphi 2007, $14 2009, $15 2010, $16 XE and one more for each
//     later version) and the platform by its second byte.
//
// The contains clause in the source's order is the uses list of the
// package module's own compiled unit, which starts at the bytes
// 65 06 "System". Each entry of the list:
//     u8 tag $65 (or $64), u8 length and the unit name, packed integers (two
//     for Delphi 2007, three from 2009 on), then sub-records up to the tag
//     $63: $66 name u32; $67 name u32; $6E name packed u32; $9F u32
// and the list ends at the first tag other than $64 and $65. A packed
// integer's first byte tells its length by its low bits: ...0 one byte
// (value = byte >> 1), ..01 two (u16 >> 2), .011 three (24 bits >> 3),
// 0111 four (u32 >> 4), 1111 five (the u32 after it). The list holds System,
// SysInit, the contained units in the source's order, then the units used
// indirectly: the contained units are the entries after System and SysInit
// (unless those two are entries of the unit table) while the name is an
// entry of the table, ignoring case, and, from 2009 on, the first packed
// integer is 0 (128 for indirect units). Table entries not taken there are
// implicit units.
//
// What this form cannot give back is not made up: "in" paths, the source's
// letter case where it differs from the unit's own, and branches of
// conditional compilation (the file holds what was compiled).
//
// A "PKX0" file is checked as the "PKG" forms are (and its library file
// name against its stored length, its table against the walk, its uses list
// against the table) and refused with the reason when anything does not fit.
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
#include <vector>

namespace quillon {

using DcpHeader = std::array<uint8_t, 32>;

constexpr uint32_t DcpFileListEnd = 0xFFFFFFFF;

// The version that stands for "PKX0".
constexpr int DcpExtendedVersion = 10;

// A unit table entry of a "PKX0" file.
struct DcpUnitEntry {
    uint16_t flags = 0;    // the low half of the stored flags
    bool implicit = false; // compiled in without being named in contains
    bool operator==(const DcpUnitEntry&) const = default;
};

struct DcpContents {
    DcpHeader header{};    // as far as the file has it, zeros after
    std::string signature; // the first four bytes when they name a form ("PKG7"), else empty
    // 3 for the first form, 4 to 9 for "PKG4" to "PKG9", DcpExtendedVersion
    // for "PKX0".
    int version = 3;
    std::string libraryFileName; // the package's own library file as stored, when the file names it
    // File order, as stored ("vcl30", "rtl70.bpl"); for "PKX0" the order of
    // the source's requires clause.
    DcpNameList requiredPackages;
    // File order, without the unit named like the file; for "PKX0" the
    // source's contains clause.
    DcpNameList containedUnits;
    DcpNameList files; // linked file names, file order

    // "PKX0" only.
    std::string packageName;  // the package's own name (its module's table entry without the dot)
    uint8_t unitFormat = 0;   // the top byte of the first compiled unit's magic
    uint8_t unitPlatform = 0; // its second byte: 0 before XE2, 3 for Win32
    // Every unit of the unit table but the package's own module, in link
    // order, with the entries' facts beside them.
    DcpNameList tableUnits;
    std::vector<DcpUnitEntry> tableUnitEntries;
    std::vector<uint16_t> containedUnitFlags; // the table's flags of each contained unit, in their order
    // False when the bytes ended before the layout did (inside the header,
    // a name, a record, or before the end of the file list).
    bool complete = true;
    // Why the file cannot be read, beginning with what its signature is
    // ("signature PKX0"); empty when it was read. A refused file keeps
    // nothing but its signature.
    std::string unreadable;

    uint32_t imageBase() const;
    uint8_t buildByte() const;
    // The package is never built implicitly: the flags' bit 0 in "PKX0",
    // else a build byte other than 0.
    bool neverBuild() const;
    // The names are UTF-8: "PKG9", and "PKX0" from Delphi 2009 on.
    bool utf8Names() const;
};

namespace dcp_detail {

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

} // namespace dcp_detail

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
DcpContents readCompiledPackage(const std::string& fileName);

} // namespace quillon
