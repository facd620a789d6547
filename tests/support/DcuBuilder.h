#pragma once
// Builds compiled units (.dcu) in memory for tests and benchmarks, in the
// layout of the compiler its magic names: the header of that era, source
// and uses records, and the declarations and type definitions an interface
// is made of, each with the fields the era writes. The builder counts type
// numbers and addresses as a compiler gives them out, so records can refer
// to each other; offset() tells where the next record starts, so a test
// can damage exactly the record it means.
//
// Example, a Delphi 7 unit with one function:
//   DcuBuilder b(0x0F0000DF);
//   b.header().source("Unit1.pas").uses(false, "System", {{"Integer", true}});
//   const uint32_t integer = 1; // the first imported type
//   b.procedure("Twice", integer, {{"X", integer}}).end();
//   std::string bytes = b.finish();

#include "units/DcuCompiler.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::test {

// The first four bytes of units of the compilers the tests build for.
namespace dcu_magic {
constexpr uint32_t D3 = 0x44518641;
constexpr uint32_t D6 = 0x0E0000DD;
constexpr uint32_t D7 = 0x0F0000DF;
constexpr uint32_t D2006 = 0x12000023;
constexpr uint32_t D2009 = 0x14000039;
constexpr uint32_t XE2Win64 = 0x1700234B;
constexpr uint32_t D104Android64 = 0x2200874D;
constexpr uint32_t D12 = 0x2400034D;
} // namespace dcu_magic

class DcuBuilder {
public:
    struct Import {
        std::string name;
        bool type = false; // an imported type ($66), else a value ($67)
    };
    struct Param {
        std::string name;
        uint32_t type = 0;
        uint8_t tag = 0x21; // $21 by value, $22 by reference
        uint64_t flags = 0; // 1 const; with $22, $80 out
    };
    // Member flags up to Delphi 7: the visibility (0 private, 2 public, 4
    // protected, $0A published) and $20 override, $40 virtual, $80
    // dynamic, $C0 message; later units keep the visibility apart, where
    // Strict (not written itself) makes private and protected strict.
    struct Field {
        std::string name;
        uint32_t type = 0;
        uint64_t flags = 2;
        int64_t offset = -1; // -1: 4 bytes after the field before (the first at 4)
    };
    struct Method {
        std::string name;
        uint32_t procedure = 0; // the address of the procedure record with its parameters
        uint64_t flags = 2;
        uint8_t tag = 0x2D; // $2E constructor, $2F destructor
        int64_t slot = -1;  // the VMT slot or message number; -1 counts them
    };

    static constexpr uint64_t Strict = uint64_t{1} << 40;

    // magic must be one identifyDcu accepts.
    explicit DcuBuilder(uint32_t magic);

    DcuFormat format() const { return m_identity.format; }
    bool from(DcuFormat f) const { return atLeast(m_identity.format, f); }
    size_t offset() const { return m_bytes.size(); }
    uint32_t lastType() const { return m_types; }
    uint32_t lastAddress() const { return m_addresses; }

    // Raw fields, for what the records below do not write.
    DcuBuilder& byte(uint8_t v);
    DcuBuilder& u32(uint32_t v);
    DcuBuilder& packed(uint64_t v);  // P, in its shortest form
    DcuBuilder& packed5(uint32_t v); // P in the 5-byte form
    DcuBuilder& packedSigned(int64_t v);
    DcuBuilder& name(std::string_view n);
    // A tag by its number before the 2006 renumbering.
    DcuBuilder& tag(uint8_t mapped);

    DcuBuilder& header(uint32_t dosTime = 0x383E6EA0, std::string_view unitName = "Unit1");
    // A source record: $70 source or include, $71 object, $72 resource.
    DcuBuilder& source(std::string_view fileName, uint8_t sourceTag = 0x70, uint64_t index = 0);
    DcuBuilder& uses(bool implementation, std::string_view unit, const std::vector<Import>& imports = {});

    // Type definitions; each returns its type number.
    uint32_t voidType();
    uint32_t enumType(uint32_t base, int64_t high);
    uint32_t rangeType(uint32_t base, int64_t low, int64_t high); // $44
    uint32_t stringType();                                        // $52 AnsiString
    uint32_t pointerType(uint32_t target);
    // size: the bytes a value of the type takes (4 unless given).
    uint32_t arrayType(uint32_t index, uint32_t element, int64_t size = 4);
    uint32_t setType(uint32_t base);
    uint32_t procType(bool ofObject, uint32_t result, const std::vector<Param>& params = {});
    uint32_t recordType(const std::vector<Field>& fields, int64_t size = 4);
    uint32_t classType(uint32_t parent, const std::vector<Field>& fields, const std::vector<Method>& methods,
                       const std::string& property = {}, uint32_t propertyType = 0);
    // The head of a class whose members the test writes itself (fields,
    // methods, property), closed by endList().
    // flags: the class flags ($40 sealed from Delphi 8).
    uint32_t classHead(uint32_t parent, int64_t instanceSize = 4, uint64_t flags = 0);
    DcuBuilder& endList() { return byte(0x63); }
    // flags: $04 dispinterface, $80 a "reference to" type (one method, Invoke).
    uint32_t interfaceType(uint32_t parent, const std::vector<Method>& methods, uint8_t flags = 0);

    // A generic type parameter ($59, 2009 on) constrained to the types
    // given.
    uint32_t genericParameter(const std::vector<uint32_t>& constraints = {});
    // The type parameters of the type defined last ($A7): generic
    // parameter types.
    DcuBuilder& typeParameters(uint32_t owner, const std::vector<uint32_t>& params);
    // Type parameters (name, generic parameter type) for the next
    // procedure record, which keeps them in a list of its own ($A5 $A6).
    DcuBuilder& nextRoutineTypeParameters(std::vector<std::pair<std::string, uint32_t>> params)
    {
        m_nextTypeParams = std::move(params);
        return *this;
    }

    // A type name or an ordinal constant inside a class's or record's
    // member list (Delphi 2006 on), in the section visibility names (0
    // private, 1 public, 2 protected, as the second flags word keeps it).
    DcuBuilder& nestedTypeName(std::string_view n, uint32_t type, uint64_t visibility);
    DcuBuilder& nestedConstant(std::string_view n, uint32_t type, int64_t value, uint64_t visibility);

    // Declarations; visible ones belong to the interface.
    DcuBuilder& typeName(std::string_view n, uint32_t type, bool visible = true);
    // A constant of an ordinal type; value may need the 9-byte packed form.
    DcuBuilder& constant(std::string_view n, uint32_t type, int64_t value, bool visible = true);
    // A constant stored as bytes: a string, a float, a set; kind is the
    // constant's kind (Delphi 5 on: 1 string, 2 wide string...).
    DcuBuilder& constantBytes(std::string_view n, uint32_t type, std::string_view bytes, uint8_t kind = 0);
    // A resourcestring and, right after it, the constant of its text:
    // a string's memory up to 2007 (kind 1); from 2009 wide (kind 2), or
    // with utf16Memory a UnicodeString's memory (kind 5).
    DcuBuilder& resourceString(std::string_view n, uint32_t type, std::u16string_view text, bool utf16Memory = false);
    // $20 var, $27 typed constant, $31 threadvar, $32 resourcestring.
    // offset: where its value lies in the unit's data block (typed constants).
    DcuBuilder& variable(uint8_t varTag, std::string_view n, uint32_t type, bool visible = true, uint64_t offset = 0);
    // The unit's code and data block ($6C) holding bytes.
    DcuBuilder& dataBlock(std::string_view bytes);
    // Its fixups ($6D, after the block): the address of target goes at
    // offset; kind as the compiler numbers them.
    struct Fixup {
        uint32_t offset = 0;
        uint8_t kind = 0;
        uint32_t target = 0;
    };
    DcuBuilder& fixups(std::vector<Fixup> list);
    // An unnamed record that owns memory in the block, as string literals
    // have: $35 from Delphi 8, before that an unnamed procedure record.
    DcuBuilder& memoryRecord();
    // A procedure record; result 0 or a void type makes a procedure. Returns
    // its address through lastAddress().
    // callingConvention is 0 (register) or the tag $81 to $84;
    // routineFlags the routine's flags word (abstract, inline...).
    DcuBuilder& procedure(std::string_view n, uint32_t result, const std::vector<Param>& params = {},
                          bool visible = true, uint8_t callingConvention = 0, uint64_t routineFlags = 0);
    // A property of the class being built: its type, read and write
    // accessors (addresses, 0 for none) and default (INT32_MIN for none).
    DcuBuilder& property(std::string_view n, uint32_t type, uint32_t read, uint32_t write, int64_t defaultValue,
                         uint64_t flags = 2);
    // An extra-information record ($9C, XE6 on) that puts one attribute of
    // type attributeType on the record at subject, with ordinal constant
    // arguments (type, value); constructor is the address it is made by.
    DcuBuilder& attribute(uint32_t subject, uint32_t attributeType, uint32_t constructor,
                          const std::vector<std::pair<uint32_t, int64_t>>& arguments = {});
    // An extra-information record ($9C, Delphi 7 on) with hint bits on the
    // record at subject: 1 deprecated, 2 platform, 4 library, 8
    // experimental; from 2009 a deprecated hint carries message.
    DcuBuilder& hints(uint32_t subject, uint8_t bits, std::string_view message = {});
    // Flags ORed into the next declaration's own flags word (Delphi 6 keeps
    // its hints there, in bits 9 to 11).
    DcuBuilder& nextDeclarationFlags(uint64_t flags)
    {
        m_nextFlags = flags;
        return *this;
    }
    DcuBuilder& code(size_t length);              // $6C
    DcuBuilder& fillAddressesAt(int64_t address); // $9E
    DcuBuilder& end();                            // $61

    // The bytes, with the size field set to their length.
    std::string finish();

private:
    DcuBuilder& common(std::string_view n, bool visible, bool nestedTypeName = false);
    DcuBuilder& memberHead(std::string_view n, uint64_t flags);
    uint32_t typeCommon(uint8_t typeTag, int64_t size = 4);

public:
    void members(const std::vector<Field>& fields, const std::vector<Method>& methods, bool inInterface);

private:
    uint32_t address() { return ++m_addresses; }

    DcuIdentity m_identity;
    std::string m_bytes;
    uint32_t m_types = 0;
    uint32_t m_addresses = 0;
    uint64_t m_nextFlags = 0;
    std::vector<std::pair<std::string, uint32_t>> m_nextTypeParams;
};

// A compiled package of the extended form ("PKX0") that holds the given
// compiled units (name and bytes) and its own module (named ".package"),
// whose uses list names them: records of 48 bytes up to Delphi 2010, 60
// from XE. magic is the compiler's, for the module. With pkx1 the file is
// of the form of Delphi 11 on: "PKX1", the magic, then the same layout.
std::string extendedDcp(uint32_t magic, const std::string& package,
                        const std::vector<std::pair<std::string, std::string>>& units, bool pkx1 = false);

// A compiled package of the first form (Delphi 3) that holds the given
// Delphi 3 units and, last, its own module, whose image is also the lead
// block the form's file list follows.
std::string firstFormDcp(const std::string& package, const std::vector<std::pair<std::string, std::string>>& units);

} // namespace quillon::test
