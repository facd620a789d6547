#pragma once
// The reader of one compiled unit (.dcu), of every Delphi from 2 to 13 and
// every platform (units/DcuCompiler.h tells which).
//
// Layout, little-endian; P is a packed unsigned integer, I a packed signed
// one (1 to 5 bytes, the length in the low bits of the first byte, and from
// Delphi 4 a further 32-bit high part when the 5-byte form's first byte has
// a high nibble); a name is a length byte and the bytes (from 2009 the
// length byte $FF is followed by a 32-bit length).
//
//   +0 u32 magic, +4 u32 size of the unit (the whole image), +8 u32 DOS time
//   u32 compiler build stamp (Delphi 3 on), u8, u8 (Delphi 7 on),
//   a name (2005 on), P P (2009 on)
//   then records, each a tag byte and the fields its tag and the compiler
//   call for, none with a length: unit flags ($96), source files ($70 .pas
//   and include files, $71 object files, $72 resources, $73, $76 files of
//   inline routines expanded here; main file last), the interface and
//   implementation uses ($64, $65; up to 2005 in reverse source order) and
//   DLL imports ($68, $B3) each with the names imported ($66 types, $6E,
//   $67 values) up to $63, then declarations, type definitions, code,
//   fixups, line tables and the rest, nested lists up to $63, and $61 at the
//   end of the unit.
//
// Records refer to each other by number: every type definition and imported
// type takes the next type number, every named record the next address
// (from Delphi 7 address 1 is the unit itself; $9E moves where the next
// addresses go, and a reference one beyond the end reserves a slot). The
// walk rebuilds both numberings, which is how it tells a procedure from a
// function and an alias from a new type, and which the Win64 local-variable
// table needs to be read at all.
//
// A record is read only by its tag's rules: an unknown tag, a field that
// does not fit or a count beyond the bytes stops the walk with the offset
// and the reason, and everything before it is kept. Every read is bounded
// by the image, each byte is read once, and nested lists deeper than
// MaxNesting stop the walk.

#include "units/DcuCompiler.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon {

enum class DcuSourceKind : uint8_t { Source, Include, Object, Resource };

struct DcuSource {
    std::string name; // as stored, with any relative path
    DcuSourceKind kind = DcuSourceKind::Source;
    bool operator==(const DcuSource&) const = default;
};

struct DcuUses {
    std::string unit;
    std::vector<std::string> imports; // the types and values taken from it, in file order
};

enum class DcuDeclarationKind : uint8_t {
    Const,
    TypedConst,
    ResourceString,
    Type,
    Var,
    ThreadVar,
    Procedure,
    Function,
    Exports,
};

enum class DcuTypeKind : uint8_t {
    None, // not a type declaration
    Class,
    ClassOf,
    Record,
    Object,
    Interface,
    DispInterface,
    Enum,
    Set,
    Subrange,
    Array,
    DynamicArray,
    String,
    Pointer,
    ProcedureType,
    MethodType,
    Float,
    Alias,
    Generic,
    File,
    Variant,
    ReferenceType, // "reference to function ...": an interface the unit flags as such
};

struct DcuDeclaration {
    std::string name;
    DcuDeclarationKind kind = DcuDeclarationKind::Const;
    DcuTypeKind typeKind = DcuTypeKind::None;
    uint32_t address = 0; // the declaration's record in DcuUnit::addresses
    // Equal by what the interface lists: name and kinds.
    bool operator==(const DcuDeclaration& o) const
    {
        return name == o.name && kind == o.kind && typeKind == o.typeKind;
    }
};

// One entry of the type numbering: the tag that made it ($66/$6E for an
// imported type, $40 to $5B for a definition), where its record starts, and
// what the definition says, by its tag:
//   ranges ($41 $42 $44 $51 $56), enumerations: base, low, high
//   set: base (the element type); pointer, dynamic array, file: base (the
//     target); array: index, base (the element); class of: base (the class)
//   strings: size (the short string's bytes), codePage (2009 on)
//   float: flags (the kind byte)
//   procedure type: flags, base (the result), callingConvention, members
//     (the parameters, by address)
//   record, object, class: base (the parent), flags, members (fields,
//     methods and properties by address); class: interfaces
//   interface: base (the parent), flags ($04 dispinterface, $80 "reference to"
//     type whose one method is Invoke), guid, members
//   generic parameter ($59): interfaces (its constraint types), flags
//   imported type: importUnit (its uses record's place in interfaceUses or
//     implementationUses, see DcuUnit::importUnitName)
struct DcuTypeSlot {
    uint8_t tag = 0;
    uint32_t offset = 0;
    uint32_t nameAddress = 0; // the address of its first name, 0 when it has none yet
    uint32_t base = 0;
    uint32_t index = 0;
    int64_t low = 0;
    int64_t high = 0;
    int64_t size = 0;
    uint64_t flags = 0;
    uint32_t codePage = 0;
    uint8_t callingConvention = 0; // 0 register, else the tag $81 to $84
    uint32_t importUnit = 0;       // 1-based address of the uses record, 0 for a definition
    std::string guid;              // 16 bytes, interfaces only
    std::vector<uint32_t> members;
    std::vector<uint32_t> interfaces; // a class's; a generic parameter's constraint types
    // A generic type's parameters (type numbers of generic parameter types,
    // $59), or an instance's arguments.
    std::vector<uint32_t> genericParams;
};

// One entry of the address numbering: the tag of the record that took it
// (0 for a slot reserved and not filled), where the record starts, and the
// record's fields that a declaration is written from:
//   name; flags (the first flags word) and flags1 (Delphi 8 on)
//   type: the type number of a variable, parameter, field, constant, type
//     name, property; a routine's result type
//   value: a field's offset, a method's slot or message number, a
//     property's index, a constant's ordinal value (hasValue)
//   target: a method's procedure record (an interface method's procedure
//     type), an absolute variable's address
//   read, write, stored, defaultValue: a property's accessors (addresses)
//   bytes: a constant's stored bytes when it is not an ordinal; a typed
//     constant's bytes from the unit's data block (value is their offset
//     there), at most MaxTypedConstBytes
//   members: a routine's parameters and locals, by address
struct DcuAddressSlot {
    uint8_t tag = 0;
    uint32_t offset = 0;
    std::string name;
    uint64_t flags = 0;
    uint64_t flags1 = 0;
    uint32_t type = 0;
    int64_t value = 0;
    bool hasValue = false;
    bool ref = false; // a [Ref] parameter
    uint8_t callingConvention = 0;
    uint8_t constKind = 0;
    uint32_t target = 0;
    uint32_t read = 0;
    uint32_t write = 0;
    uint32_t stored = 0;
    int64_t defaultValue = 0;
    // A routine's own flags word (Delphi 3 on). From Delphi 2005 the bits
    // measured are: 0x01 class method, 0x02 function, 0x04 and 0x40 a
    // method with Self, 0x08 no parameters, 0x20 abstract, 0x80
    // constructor, 0x100 destructor, 0x800 overload, 0x40000 final,
    // 0x2000000 inline.
    uint64_t routineFlags = 0;
    std::string bytes;
    std::vector<uint32_t> members;
    // A generic routine's type parameters: the addresses of their names,
    // each naming a generic parameter type ($59).
    std::vector<uint32_t> genericParams;
};

// An attribute on a declaration or member ([Name(arguments)]): the
// attribute class by type number, its constructor by address, and each
// argument: a constant (type, kind, value or bytes, as a constant record
// keeps them) or a reference to an address.
struct DcuAttributeArgument {
    bool isConstant = true;
    uint32_t type = 0;
    uint8_t constKind = 0;
    bool hasValue = false;
    int64_t value = 0;
    std::string bytes;
    uint32_t reference = 0; // not a constant: the address it names
};

struct DcuAttribute {
    uint32_t type = 0;
    uint32_t constructor = 0;
    std::vector<DcuAttributeArgument> arguments;
};

// The hint directives on a declaration or member. From Delphi 7 the unit
// keeps them in the extra information: the low bits of its flags word are
// 1 deprecated, 2 platform, 4 library (and 8, the next, experimental), and
// from 2009 a deprecation message follows when bit 1 is set. Delphi 6
// keeps the first three in bits 9 to 11 of a declaration's own flags word.
namespace dcu_hint {
constexpr uint8_t Deprecated = 0x01;
constexpr uint8_t Platform = 0x02;
constexpr uint8_t Library = 0x04;
constexpr uint8_t Experimental = 0x08;
} // namespace dcu_hint

struct DcuHints {
    uint8_t bits = 0;    // dcu_hint values
    std::string message; // deprecated 'message' (2009 on); may be empty
};

// A fixup of the unit's code and data block: the linker puts the address
// of target (plus what the block holds there) at offset. Kinds differ by
// compiler; some mark where a declaration's memory starts and ends.
struct DcuFixup {
    uint32_t offset = 0;
    uint8_t kind = 0;
    uint32_t target = 0;
};

struct DcuUnit {
    DcuIdentity identity;
    uint32_t size = 0;                       // the header's size field
    uint32_t dosTime = 0;                    // the header's DOS date and time
    std::string name;                        // the main source file's name without folder and extension
    std::vector<DcuSource> sources;          // the main file first, then by index
    std::vector<DcuUses> interfaceUses;      // source order
    std::vector<DcuUses> implementationUses; // source order
    std::vector<DcuDeclaration> declarations;
    std::vector<DcuTypeSlot> types;        // type n is types[n - 1]
    std::vector<DcuAddressSlot> addresses; // address n is addresses[n - 1]
    // The attributes the unit keeps (XE6 on), by the address they are on.
    std::unordered_map<uint32_t, std::vector<DcuAttribute>> attributes;
    // The hints the extra information keeps (Delphi 7 on), by address.
    std::unordered_map<uint32_t, DcuHints> hints;
    // When the interface has typed constants: the first code and data
    // block and its fixups, in the block's order.
    std::string dataBlock;
    std::vector<DcuFixup> fixups;
    bool complete = false;          // the walk reached the end tag
    std::optional<Failure> problem; // why it stopped early (Malformed, with the offset)
};

struct DcuReadOptions {
    // The image lies inside a compiled package (.dcp): images of Delphi 3 to
    // 8 carry a few more fields there.
    bool inPackage = false;
};

// The most bytes kept of a typed constant's value.
constexpr uint64_t MaxTypedConstBytes = 4096;

// The deepest nesting of lists the walk follows.
constexpr int DcuMaxNesting = 64;

// Reads the unit in bytes as written by the compiler identity names (from
// identifyDcu on its first four bytes). Fails only when bytes are not a
// compiled unit of that identity (its magic differs); every other fault
// gives what was read before it, with complete false and the problem.
Result<DcuUnit> readDcu(ByteView bytes, const DcuIdentity& identity, const DcuReadOptions& options = {});

// identifyDcu and readDcu together.
Result<DcuUnit> readDcu(ByteView bytes, const DcuReadOptions& options = {});

// "class", "class of", "dynamic array", ... for a type kind; "" for None.
const char* typeKindText(DcuTypeKind kind);
// "const", "typed const", "resourcestring", "type", ...
const char* declarationKindText(DcuDeclarationKind kind);
// "source", "include", "object", "resource".
const char* sourceKindText(DcuSourceKind kind);

} // namespace quillon
