#include "support/DcuBuilder.h"

#include <algorithm>

#include <cstring>
#include <stdexcept>

namespace quillon::test {

using F = DcuFormat;

DcuBuilder::DcuBuilder(uint32_t magic)
{
    const auto identity = identifyDcu(magic);
    if (!identity)
        throw std::invalid_argument("DcuBuilder: " + identity.error());
    m_identity = *identity;
}

DcuBuilder& DcuBuilder::byte(uint8_t v)
{
    m_bytes.push_back(static_cast<char>(v));
    return *this;
}

DcuBuilder& DcuBuilder::u32(uint32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    m_bytes.append(b, 4);
    return *this;
}

DcuBuilder& DcuBuilder::packed(uint64_t v)
{
    if (v < 0x80)
        return byte(static_cast<uint8_t>(v << 1));
    if (v < 0x4000) {
        const auto w = static_cast<uint16_t>((v << 2) | 1);
        return byte(static_cast<uint8_t>(w)).byte(static_cast<uint8_t>(w >> 8));
    }
    if (v < 0x200000) {
        const uint32_t w = static_cast<uint32_t>((v << 3) | 3);
        return byte(static_cast<uint8_t>(w)).byte(static_cast<uint8_t>(w >> 8)).byte(static_cast<uint8_t>(w >> 16));
    }
    if (v < 0x10000000)
        return u32(static_cast<uint32_t>((v << 4) | 7));
    if (v <= 0xFFFFFFFF)
        return packed5(static_cast<uint32_t>(v));
    return byte(0x1F).u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32));
}

DcuBuilder& DcuBuilder::packed5(uint32_t v)
{
    return byte(0x0F).u32(v);
}

DcuBuilder& DcuBuilder::packedSigned(int64_t v)
{
    if (v >= -0x40 && v < 0x40)
        return byte(static_cast<uint8_t>(static_cast<uint64_t>(v) << 1));
    if (v >= -0x2000 && v < 0x2000) {
        const auto w = static_cast<uint16_t>((static_cast<uint64_t>(v) << 2) | 1);
        return byte(static_cast<uint8_t>(w)).byte(static_cast<uint8_t>(w >> 8));
    }
    if (v >= INT32_MIN && v <= INT32_MAX)
        return byte(0x0F).u32(static_cast<uint32_t>(v));
    // The 9-byte form of Delphi 4 on: the high nibble of the first byte set.
    return byte(0x1F).u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
}

DcuBuilder& DcuBuilder::name(std::string_view n)
{
    if (n.size() >= 0xFF && from(F::D2009)) {
        byte(0xFF).u32(static_cast<uint32_t>(n.size()));
    } else {
        byte(static_cast<uint8_t>(n.size()));
    }
    m_bytes.append(n);
    return *this;
}

DcuBuilder& DcuBuilder::tag(uint8_t mapped)
{
    if (from(F::D2006)) {
        if (mapped == 0x36)
            return byte(0x2D);
        if (mapped >= 0x2D && mapped <= 0x35)
            return byte(static_cast<uint8_t>(mapped + 1));
    }
    return byte(mapped);
}

DcuBuilder& DcuBuilder::header(uint32_t dosTime, std::string_view unitName)
{
    u32(m_identity.magic).u32(0).u32(dosTime);
    if (from(F::D3))
        u32(0x12345678);
    byte(0);
    if (from(F::D7)) {
        byte(2);
        ++m_addresses; // the unit itself
    }
    if (from(F::D2005))
        name(unitName);
    if (from(F::D2009))
        packed(0).packed(0);
    // Unit flags.
    byte(0x96).packed(from(F::XE2) && m_identity.platform != DcuPlatform::Win32 ? 0x800 : 0);
    if (from(F::D2006))
        packed(3);
    if (from(F::D4))
        packed(30);
    return *this;
}

DcuBuilder& DcuBuilder::source(std::string_view fileName, uint8_t sourceTag, uint64_t index)
{
    byte(sourceTag).name(fileName).u32(0x383E6EA0).packed(index);
    return *this;
}

DcuBuilder& DcuBuilder::uses(bool implementation, std::string_view unit, const std::vector<Import>& imports)
{
    byte(implementation ? 0x65 : 0x64).name(unit);
    if (from(F::D8))
        packed(0);
    if (from(F::D2006))
        packed(0x1234);
    else
        u32(0x1234);
    if (format() == F::D7)
        u32(0);
    if (from(F::D2009))
        packed(0);
    address();
    for (const Import& i : imports) {
        byte(i.type ? 0x66 : 0x67).name(i.name).u32(0xC0FFEE);
        address();
        if (i.type)
            ++m_types;
    }
    return byte(0x63);
}

DcuBuilder& DcuBuilder::common(std::string_view n, bool visible, bool nestedTypeName)
{
    name(n).packed((visible ? 0x40 : 0) | m_nextFlags);
    m_nextFlags = 0;
    if (from(F::D8))
        packed(0);
    if (from(F::D2009))
        packed(0);
    if (visible && !nestedTypeName)
        u32(0xDEADBEEF);
    return *this;
}

DcuBuilder& DcuBuilder::memberHead(std::string_view n, uint64_t flags)
{
    const bool strict = (flags & Strict) != 0;
    flags &= ~Strict;
    name(n).packed(flags);
    if (from(F::D8)) {
        // The visibility apart: 0 private, 1 public, 2 protected, 5
        // published; 8 and $0A strict private and strict protected.
        const uint64_t visibility = flags & 0x0E;
        packed((visibility == 0 ? 0 : visibility == 4 ? 2 : visibility == 0x0A ? 5 : 1) + (strict ? 8 : 0));
    }
    if (from(F::D2009))
        packed(0);
    address();
    return *this;
}

uint32_t DcuBuilder::typeCommon(uint8_t typeTag, int64_t size)
{
    byte(typeTag).packed(0).packedSigned(size).packed(0);
    if (from(F::D2005))
        packed(0);
    return ++m_types;
}

uint32_t DcuBuilder::voidType()
{
    const uint32_t t = typeCommon(0x40);
    if (from(F::XE))
        byte(0);
    return t;
}

uint32_t DcuBuilder::enumType(uint32_t base, int64_t high)
{
    const uint32_t t = typeCommon(0x43);
    packed(base);
    if (from(F::D2009))
        packed(0);
    packedSigned(0).packedSigned(0).packedSigned(high);
    if (from(F::D8))
        packed(0);
    else
        byte(0);
    return t;
}

uint32_t DcuBuilder::rangeType(uint32_t base, int64_t low, int64_t high)
{
    const uint32_t t = typeCommon(0x44);
    packed(base).packedSigned(low).packedSigned(high);
    if (from(F::D8))
        packed(0);
    else
        byte(0);
    return t;
}

uint32_t DcuBuilder::stringType()
{
    const uint32_t t = typeCommon(0x52);
    byte(0).packed(0).packed(0);
    if (from(F::D2009))
        packed(1252);
    return t;
}

uint32_t DcuBuilder::pointerType(uint32_t target)
{
    const uint32_t t = typeCommon(0x45);
    packed(target);
    if (from(F::D2009))
        packed(0);
    return t;
}

uint32_t DcuBuilder::arrayType(uint32_t index, uint32_t element, int64_t size)
{
    const uint32_t t = typeCommon(0x4C, size);
    byte(0).packed(index).packed(element);
    return t;
}

uint32_t DcuBuilder::setType(uint32_t base)
{
    const uint32_t t = typeCommon(0x4A);
    byte(0).packed(base);
    return t;
}

uint32_t DcuBuilder::procType(bool ofObject, uint32_t result, const std::vector<Param>& params)
{
    // One pointer, or two for a method pointer.
    const int64_t pointer = is64Bit(m_identity.platform) ? 8 : 4;
    const uint32_t t = typeCommon(0x48, ofObject ? 2 * pointer : pointer);
    if (from(F::D3))
        packed(ofObject ? 0x10 : 0);
    packed(result);
    if (!params.empty()) {
        byte(0x6A);
        for (const Param& p : params) {
            tag(p.tag);
            memberHead(p.name, p.flags);
            packed(p.type).packedSigned(0);
        }
    }
    byte(0x63);
    return t;
}

void DcuBuilder::members(const std::vector<Field>& fields, const std::vector<Method>& methods, bool inInterface)
{
    int64_t offset = 4;
    for (const Field& f : fields) {
        tag(0x2C);
        memberHead(f.name, f.flags);
        if (f.offset >= 0)
            offset = f.offset;
        packed(f.type).packedSigned(offset);
        offset += 4;
    }
    int64_t count = 0;
    for (const Method& m : methods) {
        tag(m.tag);
        memberHead(m.name, m.flags);
        const int64_t slot = m.slot >= 0 ? m.slot : count;
        ++count;
        if (format() == F::D2) {
            packed(m.procedure).packedSigned(slot);
            continue;
        }
        packedSigned(slot);
        if (inInterface)
            packed(0);
        packed(m.procedure);
        if (inInterface)
            continue;
        if (from(F::D2009))
            byte(0);
        if (from(F::D7))
            packed(0);
    }
}

uint32_t DcuBuilder::recordType(const std::vector<Field>& fields, int64_t size)
{
    const uint32_t t = typeCommon(0x4D, size);
    byte(0);
    if (from(F::D2005)) {
        if (from(F::D2006))
            byte(0).byte(0);
        packed(0);
    }
    if (from(F::D2009))
        packed(0).packed(0);
    if (from(F::D2010))
        packed(0);
    members(fields, {}, false);
    byte(0x63);
    return t;
}

uint32_t DcuBuilder::classHead(uint32_t parent, int64_t instanceSize, uint64_t flags)
{
    const uint32_t t = typeCommon(0x46);
    if (from(F::D2006))
        byte(0);
    if (from(F::D2009)) {
        if (from(F::XE2))
            byte(0);
        else
            packed(0);
        byte(0);
    }
    packed(parent).packed(0).packedSigned(instanceSize);
    packed(0).packed(0).packed(0).packed(0);
    if (from(F::D8))
        packed(flags);
    else
        byte(static_cast<uint8_t>(flags));
    if (from(F::D2010))
        packed(0);
    if (from(F::D3))
        packedSigned(0); // no interfaces
    return t;
}

DcuBuilder& DcuBuilder::property(std::string_view n, uint32_t type, uint32_t read, uint32_t write, int64_t defaultValue,
                                 uint64_t flags)
{
    tag(0x30).name(n).packedSigned(static_cast<int64_t>(flags));
    if (from(F::D8))
        packed((flags & 0x0E) == 0x0A ? 5 : 1);
    if (from(F::D2009))
        packed(0);
    address();
    packed(type).packedSigned(0).packedSigned(INT32_MIN);
    packed(read).packed(write).packed(0);
    if (from(F::D8))
        packed(0).packed(0);
    return packedSigned(defaultValue);
}

uint32_t DcuBuilder::classType(uint32_t parent, const std::vector<Field>& fields, const std::vector<Method>& methods,
                               const std::string& property, uint32_t propertyType)
{
    const uint32_t t = classHead(parent, static_cast<int64_t>(4 + 4 * fields.size()));
    members(fields, methods, false);
    if (!property.empty()) {
        // Read by the first field, which the class's first member address
        // names: the property comes after it.
        tag(0x30).name(property).packedSigned(2);
        if (from(F::D8))
            packed(0);
        if (from(F::D2009))
            packed(0);
        const uint32_t self = address();
        const uint32_t firstField = self - static_cast<uint32_t>(fields.size() + methods.size());
        packed(propertyType).packedSigned(0).packedSigned(INT32_MIN);
        packed(fields.empty() ? 0 : firstField).packed(0).packed(0);
        if (from(F::D8))
            packed(0).packed(0);
        packedSigned(INT32_MIN);
    }
    byte(0x63);
    return t;
}

uint32_t DcuBuilder::interfaceType(uint32_t parent, const std::vector<Method>& methods, uint8_t flags)
{
    const uint32_t t = typeCommon(0x54);
    if (from(F::D2009))
        byte(0);
    packed(parent).packedSigned(static_cast<int64_t>(methods.size()));
    for (int i = 0; i < 16; ++i)
        byte(static_cast<uint8_t>(0x10 + i));
    byte(flags);
    if (from(F::D8)) {
        if (from(F::D2010))
            packed(0);
        packed(0);
    }
    members({}, methods, true);
    byte(0x63);
    return t;
}

DcuBuilder& DcuBuilder::typeName(std::string_view n, uint32_t type, bool visible)
{
    byte(0x2A);
    common(n, visible);
    address();
    return packed(type);
}

DcuBuilder& DcuBuilder::constant(std::string_view n, uint32_t type, int64_t value, bool visible)
{
    byte(0x25);
    common(n, visible);
    address();
    packed(type);
    if (from(F::D5))
        packed(0);
    packed(0); // size 0: the value follows packed
    return packedSigned(value);
}

DcuBuilder& DcuBuilder::constantBytes(std::string_view n, uint32_t type, std::string_view bytes, uint8_t kind)
{
    byte(0x25);
    common(n, true);
    address();
    packed(type);
    if (from(F::D5))
        packed(kind);
    packed(bytes.size());
    m_bytes.append(bytes);
    return *this;
}

DcuBuilder& DcuBuilder::resourceString(std::string_view n, uint32_t type, std::u16string_view text, bool utf16Memory)
{
    variable(0x32, n, type);
    const auto add32 = [](std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    std::string value;
    if (!from(F::D2009)) {
        // Up to 2007 one byte a character (the test's text is ASCII).
        add32(value, 0xFFFFFFFF);
        add32(value, static_cast<uint32_t>(text.size()));
        for (const char16_t c : text)
            value += static_cast<char>(c);
        value += '\0';
        return constantBytes(".", type, value, 1);
    }
    if (utf16Memory) {
        value.append("\xB0\x04\x02\x00", 4); // code page 1200, two bytes a character
        add32(value, 0xFFFFFFFF);
    }
    add32(value, static_cast<uint32_t>(text.size()));
    value.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    value.append(2, '\0');
    return constantBytes(".", type, value, utf16Memory ? 5 : 2);
}

DcuBuilder& DcuBuilder::variable(uint8_t varTag, std::string_view n, uint32_t type, bool visible, uint64_t offset)
{
    tag(varTag);
    common(n, visible);
    address();
    return packed(type).packed(offset);
}

DcuBuilder& DcuBuilder::dataBlock(std::string_view bytes)
{
    byte(0x6C).packed(bytes.size());
    m_bytes.append(bytes);
    return *this;
}

DcuBuilder& DcuBuilder::nestedTypeName(std::string_view n, uint32_t type, uint64_t visibility)
{
    byte(0x2A).name(n).packed(0).packed(visibility);
    if (from(F::D2009))
        packed(0);
    address();
    return packed(type);
}

DcuBuilder& DcuBuilder::nestedConstant(std::string_view n, uint32_t type, int64_t value, uint64_t visibility)
{
    byte(0x25).name(n).packed(0).packed(visibility);
    if (from(F::D2009))
        packed(0);
    address();
    packed(type).packed(0).packed(0);
    return packedSigned(value);
}

uint32_t DcuBuilder::genericParameter(const std::vector<uint32_t>& constraints)
{
    const uint32_t t = typeCommon(0x59, 1);
    packed(constraints.size());
    for (const uint32_t c : constraints)
        packed(c);
    packed(0);
    return t;
}

DcuBuilder& DcuBuilder::typeParameters(uint32_t owner, const std::vector<uint32_t>& params)
{
    byte(0xA7).packed(owner).packed(params.size());
    for (const uint32_t p : params) {
        packed(p);
        if (from(F::D12))
            packed(0); // name information of no kind the reader needs
    }
    return *this;
}

DcuBuilder& DcuBuilder::fixups(std::vector<Fixup> list)
{
    std::stable_sort(list.begin(), list.end(), [](const Fixup& a, const Fixup& b) { return a.offset < b.offset; });
    byte(0x6D).packed(list.size());
    uint32_t at = 0;
    for (const Fixup& f : list) {
        packed(f.offset - at).byte(f.kind).packed(f.target);
        at = f.offset;
    }
    return *this;
}

DcuBuilder& DcuBuilder::memoryRecord()
{
    if (!from(F::D8))
        return procedure("", 0, {}, false);
    tag(0x35);
    common("", false);
    address();
    packed(0).packed(0);
    if (from(F::XE))
        byte(0);
    return *this;
}

DcuBuilder& DcuBuilder::procedure(std::string_view n, uint32_t result, const std::vector<Param>& params, bool visible,
                                  uint8_t callingConvention, uint64_t routineFlags)
{
    byte(0x28);
    common(n, visible);
    address();
    packed(0).packed(1); // code size
    if (from(F::XE))
        byte(0);
    if (n.empty() || n.front() == '.' || n.front() == '$')
        return *this;
    if (from(F::D3))
        packed(routineFlags);
    packed(result);
    if (from(F::D8))
        packed(0);
    if (callingConvention)
        byte(callingConvention);
    if (!m_nextTypeParams.empty()) {
        byte(0xA5).byte(0xA6);
        for (const auto& [name, type] : m_nextTypeParams) {
            byte(0x2A);
            common(name, false, true);
            address();
            packed(type);
        }
        byte(0x63);
        m_nextTypeParams.clear();
    }
    for (const Param& p : params) {
        tag(p.tag);
        memberHead(p.name, p.flags);
        packed(p.type).packedSigned(0);
    }
    return byte(0x63);
}

DcuBuilder& DcuBuilder::attribute(uint32_t subject, uint32_t attributeType, uint32_t constructor,
                                  const std::vector<std::pair<uint32_t, int64_t>>& arguments)
{
    byte(0x9C).byte(1).packed(subject).packed(0x80000000);
    packed(1).packed(constructor).packed(0).packed(attributeType).packed(arguments.size());
    for (const auto& [type, value] : arguments)
        packed(0).packed(type).packed(0).packed(0).packedSigned(value);
    return byte(0xFF);
}

DcuBuilder& DcuBuilder::hints(uint32_t subject, uint8_t bits, std::string_view message)
{
    byte(0x9C).byte(1).packed(subject).packed(bits);
    if (from(F::D2009) && (bits & 1)) {
        packed(message.size());
        m_bytes.append(message);
    }
    // The run of entries ends with a byte of the era.
    return byte(from(F::D2009) ? 0xFF : from(F::D2005) ? 0x0F : from(F::D8) ? 0x0D : 0x06);
}

DcuBuilder& DcuBuilder::code(size_t length)
{
    byte(0x6C).packed(length);
    m_bytes.append(length, '\xC3');
    return *this;
}

DcuBuilder& DcuBuilder::fillAddressesAt(int64_t address)
{
    return byte(0x9E).packedSigned(address);
}

DcuBuilder& DcuBuilder::end()
{
    return byte(0x61);
}

std::string DcuBuilder::finish()
{
    std::string out = m_bytes;
    const auto size = static_cast<uint32_t>(out.size());
    if (out.size() >= 8)
        std::memcpy(out.data() + 4, &size, 4);
    return out;
}

std::string extendedDcp(uint32_t magic, const std::string& package,
                        const std::vector<std::pair<std::string, std::string>>& units, bool pkx1)
{
    DcuBuilder module(magic);
    module.header(0x383E6EA0, package).source(package + ".dpk");
    module.uses(true, "System").uses(true, "SysInit");
    for (const auto& [name, bytes] : units)
        module.uses(true, name);
    module.end();
    std::vector<std::pair<std::string, std::string>> images = units;
    images.emplace_back("." + package, module.finish());

    const size_t record = module.from(DcuFormat::XE) ? 60 : 48;
    const std::string names = package + ".bpl" + std::string(1, '\0') + "rtl" + std::string(1, '\0');
    const size_t shift = pkx1 ? 4 : 0;
    const size_t tableOffset = 32 + shift + names.size();
    size_t tableLength = 0;
    for (const auto& [name, bytes] : images)
        tableLength += record + name.size() + 2;
    const auto u32 = [](std::string& out, size_t v) {
        const auto w = static_cast<uint32_t>(v);
        char b[4];
        std::memcpy(b, &w, 4);
        out.append(b, 4);
    };
    std::string out(pkx1 ? "PKX1" : "PKX0", 4);
    if (pkx1)
        u32(out, magic);
    for (const size_t v :
         {size_t{1}, images.size(), tableLength, tableOffset, size_t{0x50000000}, size_t{0}, package.size() + 4})
        u32(out, v);
    out += names;
    size_t at = tableOffset + tableLength;
    for (const auto& [name, bytes] : images) {
        u32(out, at);
        out.append(record - 8, '\0');
        u32(out, name.front() == '.' ? 3 : 0);
        out += name;
        out.append(2, '\0');
        at += bytes.size();
    }
    for (const auto& [name, bytes] : images)
        out += bytes;
    return out;
}

std::string firstFormDcp(const std::string& package, const std::vector<std::pair<std::string, std::string>>& units)
{
    // The module's image doubles as the lead block: its main source record's
    // name length at +20 (after the header of 17 bytes and the unit flags),
    // then the source's time, index and the uses tag (6 bytes), and the uses
    // record reads as the file record that ends the list: a name and the
    // end marker as its version stamp.
    DcuBuilder module(dcu_magic::D3);
    module.header(0x383E6EA0, package).source(package + ".dpk");
    module.byte(0x64).name("System").u32(0xFFFFFFFF).byte(0x63).end();
    std::vector<std::pair<std::string, std::string>> images = units;
    images.emplace_back(package, module.finish());

    const std::string names = std::string("vcl30") + '\0';
    const size_t areaOffset = 32 + names.size();
    size_t areaLength = 0;
    for (const auto& [name, bytes] : images)
        areaLength += 21 + name.size();
    const auto u32 = [](std::string& out, size_t v) {
        const auto w = static_cast<uint32_t>(v);
        char b[4];
        std::memcpy(b, &w, 4);
        out.append(b, 4);
    };
    std::string out(12, '\0');
    for (const size_t v : {areaLength, areaOffset, size_t{0x50000000}})
        u32(out, v);
    out.append(32 - out.size(), '\0');
    out += names;
    size_t at = areaOffset + areaLength;
    for (const auto& [name, bytes] : images) {
        u32(out, at);
        out.append(16, '\0');
        out += name;
        out += '\0';
        at += bytes.size();
    }
    for (const auto& [name, bytes] : images)
        out += bytes;
    return out;
}

} // namespace quillon::test
