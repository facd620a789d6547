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
//     +0  u32 offset of the unit's compiled unit (.dcu image)
//     +20 unit name, zero-terminated          (record: 21 + n bytes)
//   lead block, at the offset from the last unit record (the image of the
//   package's own module, whose main source record the block begins with)
//     +20 u8 L, +21 L name bytes, 6 more      (block: L + 27 bytes)
//   file records right after the lead block
//     +0 u8 N, +1 N name bytes, then a u32 marker (FFFFFFFF ends the list)
//     and 2 more bytes                         (record: N + 7 bytes)
//
// Every record is read from the position computed from the stored lengths,
// never from where the previous read stopped, so a name with a zero byte
// inside does not shift what follows.
//
// This form has no signature, so its layout is all that tells a compiled
// package from any other file. Before anything is taken from a part, the
// reader checks what the layout promises of it: the file holds the header;
// the area lies after the header and inside the file, and is not empty
// (its last record names the lead block); the required names end by the
// area offset; every unit record, its name included, ends by the area's
// end; the lead block lies inside the file; and the file records reach a
// record with the end marker, whose four marker bytes lie inside the file.
// A file that breaks one of these, or ends before the layout does, is
// refused as no compiled package (kind NotAPackage) with the reason and
// the offset of the part that breaks it. Names themselves are taken as
// they are: empty and duplicate names are kept, and bytes above 0x7F too.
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
//   What follows the area is not read: these forms give no file list, and
//   the other header bytes (the first form's build byte among them) keep no
//   meaning known here.
//
// Here every count and offset is checked against the file before the names
// are read (all counts are bounded by the bytes, so none drives a large
// allocation): the area must lie inside the file, the names must end exactly
// at the area offset and number R or R + 1, U records must fit the area, and
// every name must be text (no control byte; in the ANSI code page defined,
// in "PKG9" well-formed UTF-8). A file that breaks any of this, or is cut
// short, is refused with the reason, and nothing of it is kept.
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
// "PKX1", the form of Delphi 11 on, holds the 32-bit magic of its compiled
// units in the four bytes after the signature; the rest is the "PKX0"
// layout moved on by those four bytes (the stored offsets count from the
// start of the file). It is read as "PKX0" and its version is the same.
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
#include "util/Result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The header of every form, by the offsets of its fields (see above for
// which form uses which).
constexpr size_t DcpHeaderSize = 32;
constexpr size_t DcpSignatureAt = 0;          // 4 bytes: "PKG7", "PKX0"; the first form's are any
constexpr size_t DcpRequiredCountAt = 4;      // u32 R: counted and extended forms
constexpr size_t DcpUnitCountAt = 8;          // u32 U: units, or unit table entries
constexpr size_t DcpAreaLengthAt = 12;        // length of the contained-unit area (unit table)
constexpr size_t DcpAreaOffsetAt = 16;        // its offset, where the names end
constexpr size_t DcpImageBaseAt = 20;         // u32
constexpr size_t DcpExtendedFlagsAt = 24;     // u32: "PKX0"; bit 0 never built implicitly
constexpr size_t DcpLibraryNameLengthAt = 28; // u32: "PKX0"
constexpr size_t DcpBuildByteAt = 29;         // u8: the first form

// The first form's records.
constexpr size_t DcpUnitRecordNameAt = 20;      // the unit name, after the lead block offset at +0
constexpr size_t DcpLeadBlockNameLengthAt = 20; // u8 L; the name follows
constexpr size_t DcpLeadBlockTail = 6;          // bytes after the name
constexpr size_t DcpFileRecordFixed = 7;        // u8 N, then N bytes, a u32 marker and 2 bytes
constexpr uint32_t DcpFileListEnd = 0xFFFFFFFF; // the marker that ends the file records

// The fixed bytes before the unit name in a contained-unit record of the
// counted forms.
constexpr size_t DcpPkg4RecordFixed = 20;
constexpr size_t DcpPkg5RecordFixed = 24; // "PKG5" to "PKG8"
constexpr size_t DcpPkg9RecordFixed = 28;

using DcpHeader = std::array<uint8_t, DcpHeaderSize>;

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
    // File order, every unit the file names (a package source leaves out
    // the one named like the file: dpk/CompiledPackageFile.h); for "PKX0"
    // the source's contains clause.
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
    // Every unit record's name and the offset of its compiled unit (.dcu
    // image), from the record's first field, in file order; in "PKX0" the package's own module among them,
    // named with its leading dot. The image's own size field gives its
    // length (units/DcuImage.h).
    struct UnitImage {
        std::string name;
        uint32_t offset = 0;
        bool operator==(const UnitImage&) const = default;
    };
    std::vector<UnitImage> unitImages;

    uint32_t imageBase() const;
    uint8_t buildByte() const;
    // The package is never built implicitly: the flags' bit 0 in "PKX0",
    // else a build byte other than 0.
    bool neverBuild() const;
    // The names are UTF-8: "PKG9", and "PKX0" from Delphi 2009 on.
    bool utf8Names() const;
};

// Walks a compiled package from the start of the stream, by the form its
// signature names. A signature of no known form fails as Unsupported
// ("signature PKX2"); a layout the reader refuses fails as Malformed, the
// reason after the signature ("signature PKG7: the name at offset 38 holds
// the control byte 0x01") and, where the reason names offsets, the first
// of them in the failure's offset. A file of the first form that breaks its
// layout fails as NotAPackage, the reason after the signature when it has
// one ("PKG3"), at the offset the reason names first ("the unit area at
// offset 20 begins inside the header").
Result<DcpContents> readDcpStream(ByteStream& stream);

// The same over bytes in memory.
Result<DcpContents> readDcpBytes(std::string_view bytes);

} // namespace quillon
