#include "units/DcuReader.h"

#include "units/DcuTags.h"
#include "util/AsciiText.h"
#include "util/PathText.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quillon {

namespace {

using F = DcuFormat;
namespace tag = dcu::tag;

// What kind of list a record stands in: it decides the layout of the
// variable, absolute and property records.
enum class ListKind : uint8_t {
    Top,       // the unit's own declarations
    Members,   // fields and methods of a class, record or object
    Interface, // methods and properties of an interface
    Disp,      // of a dispinterface: properties are laid out as members
    Params,    // a routine's or procedure type's parameters and locals
    Plain,     // any other nested list
};

bool isTypeTag(uint8_t t)
{
    return t >= tag::FirstType && t <= tag::LastType;
}

// The unit's name from its main source file: the name without folder and
// the last extension.
std::string unitNameOf(std::string_view sourceName)
{
    std::string_view name = extractFileName(sourceName);
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

// Names the compiler makes for itself: ":1", ":TForm1.:2", "{Unit}TList<X>",
// and "." (a resourcestring's text, a routine's helpers).
bool isCompilerName(std::string_view name)
{
    return name.empty() || name.front() == ':' || name.front() == '{' || name.front() == '.' ||
           name.find(':') != std::string_view::npos;
}

// Where the named records of the list being read go: the members of a type
// definition or of a routine's record.
struct Sink {
    enum Kind : uint8_t { None, Type, Address };
    Kind kind = None;
    uint32_t number = 0;
};

class Walker {
public:
    Walker(ByteView bytes, const DcuIdentity& identity, const DcuReadOptions& options, DcuUnit& out)
        : m_bytes(bytes),
          m_fmt(identity.format),
          m_platform(identity.platform),
          m_inPackage(options.inPackage),
          m_out(out)
    {}

    void run()
    {
        readHeader();
        while (ok()) {
            const uint64_t at = m_pos;
            if (at >= m_bytes.size()) {
                fail(at, "the unit ends before its end tag $61");
                break;
            }
            const uint8_t t = readTag();
            if (!ok())
                break;
            if (t == tag::End) {
                // The end tag is the unit's last byte: its size field
                // says where it ends.
                if (m_pos < m_bytes.size()) {
                    fail(m_pos, std::to_string(m_bytes.size() - m_pos) + " bytes follow the end tag $61 at offset " +
                                    std::to_string(at));
                    break;
                }
                m_out.complete = true;
                break;
            }
            record(t, at, ListKind::Top, 0);
        }
        finishSources();
        resolveDeclarations();
        keepTypedConstants();
    }

private:
    bool ok() const { return !m_out.problem.has_value(); }
    bool from(F f) const { return atLeast(m_fmt, f); }
    bool before(F f) const { return !atLeast(m_fmt, f); }

    void fail(uint64_t at, std::string reason)
    {
        if (m_out.problem)
            return;
        m_out.problem = Failure(ErrorKind::Malformed, std::move(reason)).atOffset(at);
        m_pos = m_bytes.size();
    }

    void failShort(uint64_t at)
    {
        if (m_recordTag == 0)
            return fail(at, "the unit ends inside its header");
        fail(at, "the unit ends inside the record with tag $" + hexText(m_recordTag, 2) + " at offset " +
                     std::to_string(m_recordAt));
    }

    // --- fields -------------------------------------------------------

    uint8_t u8()
    {
        if (!ok())
            return 0;
        const auto v = m_bytes.read<uint8_t>(m_pos);
        if (!v) {
            failShort(m_pos);
            return 0;
        }
        ++m_pos;
        return *v;
    }

    uint16_t u16()
    {
        if (!ok())
            return 0;
        const auto v = m_bytes.read<uint16_t>(m_pos);
        if (!v) {
            failShort(m_pos);
            return 0;
        }
        m_pos += 2;
        return *v;
    }

    uint32_t u32()
    {
        if (!ok())
            return 0;
        const auto v = m_bytes.read<uint32_t>(m_pos);
        if (!v) {
            failShort(m_pos);
            return 0;
        }
        m_pos += 4;
        return *v;
    }

    void skip(uint64_t n)
    {
        if (!ok())
            return;
        if (!m_bytes.has(m_pos, n)) {
            failShort(m_pos);
            return;
        }
        m_pos += n;
    }

    // A packed integer: its raw bits and how many low bits are the length
    // marker, or nothing when it does not fit.
    struct Packed {
        uint64_t bits = 0; // the bytes read, little-endian, without the high part
        int shift = 0;     // the length marker's width
        int width = 0;     // bytes of the value proper
        uint32_t high = 0;
        bool hasHigh = false;
    };

    Packed packed()
    {
        Packed p;
        if (!ok())
            return p;
        const uint64_t at = m_pos;
        const uint8_t b0 = u8();
        if (!ok())
            return p;
        if ((b0 & 1) == 0) {
            p = {b0, 1, 1};
        } else if ((b0 & 3) == 1) {
            p = {u8AtTail(at, 2), 2, 2};
        } else if ((b0 & 7) == 3) {
            p = {u8AtTail(at, 3), 3, 3};
        } else if ((b0 & 15) == 7) {
            p = {u8AtTail(at, 4), 4, 4};
        } else {
            p.bits = u32();
            p.shift = 0;
            p.width = 4;
            if (from(F::D4) && (b0 >> 4) != 0) {
                p.high = u32();
                p.hasHigh = true;
            }
        }
        return p;
    }

    // The value of a packed integer of n bytes whose first byte is at
    // start and already read.
    uint64_t u8AtTail(uint64_t start, int n)
    {
        const uint64_t rest = static_cast<uint64_t>(n - 1);
        if (!m_bytes.has(m_pos, rest)) {
            failShort(m_pos);
            return 0;
        }
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | m_bytes.readAt<uint8_t>(start + static_cast<uint64_t>(i));
        m_pos += rest;
        return v;
    }

    uint64_t P()
    {
        const Packed p = packed();
        if (p.hasHigh)
            return (uint64_t{p.high} << 32) | p.bits;
        return p.bits >> p.shift;
    }

    int64_t I()
    {
        const Packed p = packed();
        if (p.hasHigh)
            return static_cast<int64_t>((uint64_t{p.high} << 32) | p.bits);
        const int bits = p.width * 8;
        if (bits == 0)
            return 0;
        // Sign from the top bit of the bytes read, then shift arithmetically.
        const uint64_t signBit = uint64_t{1} << (bits - 1);
        int64_t v = static_cast<int64_t>(p.bits);
        if (p.bits & signBit)
            v -= static_cast<int64_t>(signBit << 1);
        return v >> p.shift;
    }

    // A count of entries of at least minBytes each, which must fit in the
    // bytes left.
    uint64_t count(uint64_t minBytes)
    {
        const uint64_t at = m_pos;
        const uint64_t n = P();
        if (!ok())
            return 0;
        const uint64_t left = m_bytes.size() - m_pos;
        if (minBytes != 0 && n > left / minBytes) {
            fail(at, "a count of " + std::to_string(n) + " in the record with tag $" + hexText(m_recordTag, 2) +
                         " at offset " + std::to_string(m_recordAt) + " runs past the end of the unit");
            return 0;
        }
        return n;
    }

    std::string_view bytesAsText(uint64_t n)
    {
        if (!ok())
            return {};
        if (!m_bytes.has(m_pos, n)) {
            failShort(m_pos);
            return {};
        }
        const std::string_view s = m_bytes.chars().substr(static_cast<size_t>(m_pos), static_cast<size_t>(n));
        m_pos += n;
        return s;
    }

    std::string_view name()
    {
        uint64_t n = u8();
        if (n == 0xFF && from(F::D2009))
            n = u32();
        return bytesAsText(n);
    }

    std::string_view shortName() { return bytesAsText(u8()); }

    // A string of P bytes; in the length + 1 form the stored number is one
    // more than the length (0 then also means none).
    std::string_view ndx(bool plusOne = false)
    {
        uint64_t n = P();
        if (plusOne && n > 0)
            --n;
        return bytesAsText(n);
    }

    uint8_t peek() const { return m_bytes.read<uint8_t>(m_pos).value_or(0); }

    uint8_t readTag()
    {
        const uint8_t raw = u8();
        return mappedTag(raw);
    }

    uint8_t mappedTag(uint8_t raw) const
    {
        if (!from(F::D2006))
            return raw;
        if (raw == 0x2D)
            return tag::ClassVar;
        if (raw > 0x2D && raw <= 0x36)
            return static_cast<uint8_t>(raw - 1);
        return raw;
    }

    // --- numbering ----------------------------------------------------

    uint32_t addAddress(uint8_t t, uint64_t at)
    {
        auto& a = m_out.addresses;
        if (m_fillAt) {
            const uint64_t slot = *m_fillAt;
            if (slot >= a.size() || a[slot].tag != 0) {
                fail(at, "the record with tag $" + hexText(t, 2) + " goes to address " + std::to_string(slot + 1) +
                             ", which is " + (slot >= a.size() ? "not reserved" : "taken"));
                return 0;
            }
            a[slot].tag = t;
            a[slot].offset = static_cast<uint32_t>(at);
            ++*m_fillAt;
            if (std::vector<uint32_t>* members = sinkMembers())
                members->push_back(static_cast<uint32_t>(slot + 1));
            return static_cast<uint32_t>(slot + 1);
        }
        a.push_back({});
        a.back().tag = t;
        a.back().offset = static_cast<uint32_t>(at);
        if (std::vector<uint32_t>* members = sinkMembers())
            members->push_back(static_cast<uint32_t>(a.size()));
        return static_cast<uint32_t>(a.size());
    }

    // A reference to an address: one beyond the end reserves it for a
    // record that comes later.
    uint64_t refAddress(uint64_t address)
    {
        if (ok() && address == m_out.addresses.size() + 1)
            m_out.addresses.push_back({});
        return address;
    }

    uint32_t addType(uint8_t t, uint64_t at)
    {
        m_out.types.push_back({});
        m_out.types.back().tag = t;
        m_out.types.back().offset = static_cast<uint32_t>(at);
        return static_cast<uint32_t>(m_out.types.size());
    }

    // --- header -------------------------------------------------------

    void readHeader()
    {
        m_recordTag = 0;
        m_recordAt = 0;
        m_pos = 4;
        m_out.size = u32();
        if (ok() && m_out.size != m_bytes.size()) {
            fail(4, "the unit's size field says " + std::to_string(m_out.size) + " bytes, the image has " +
                        std::to_string(m_bytes.size()));
            return;
        }
        m_out.dosTime = u32();
        if (from(F::D3))
            u32(); // the compiler build stamp
        u8();
        if (from(F::D7))
            u8();
        if (from(F::D7))
            m_out.addresses.emplace_back(); // address 1: the unit itself
        if (from(F::D2005))
            name(); // the unit name, cut at its last dot
        if (from(F::D2009)) {
            P();
            P();
        }
    }

    void finishSources()
    {
        // Stored main file last; the main file has index 0 and the rest
        // count up, so the list is turned round.
        std::reverse(m_out.sources.begin(), m_out.sources.end());
        if (!m_out.sources.empty())
            m_out.name = unitNameOf(m_out.sources.front().name);
        if (before(F::D2006)) {
            std::reverse(m_out.interfaceUses.begin(), m_out.interfaceUses.end());
            std::reverse(m_out.implementationUses.begin(), m_out.implementationUses.end());
        }
    }

    // --- records ------------------------------------------------------

    // Reads records up to the end tag of the list. The named records of the
    // list go to sink's members, in order.
    void list(ListKind kind, int depth, Sink sink = Sink{})
    {
        if (depth >= DcuMaxNesting) {
            fail(m_recordAt, "lists nested more than " + std::to_string(DcuMaxNesting) + " deep");
            return;
        }
        const Sink outer = m_sink;
        m_sink = sink;
        while (ok()) {
            const uint64_t at = m_pos;
            const uint8_t t = readTag();
            if (!ok() || t == tag::ListEnd)
                break;
            record(t, at, kind, depth + 1);
        }
        m_sink = outer;
    }

    static Sink typeSink(uint32_t number) { return {Sink::Type, number}; }
    static Sink addressSink(uint32_t address) { return {Sink::Address, address}; }

    std::vector<uint32_t>* sinkMembers()
    {
        if (m_sink.kind == Sink::Type && m_sink.number >= 1 && m_sink.number <= m_out.types.size())
            return &m_out.types[m_sink.number - 1].members;
        if (m_sink.kind == Sink::Address && m_sink.number >= 1 && m_sink.number <= m_out.addresses.size())
            return &m_out.addresses[m_sink.number - 1].members;
        return nullptr;
    }

    // A calling convention tag in a routine's or procedure type's list.
    void callingConvention(uint8_t t)
    {
        if (m_sink.kind == Sink::Type && m_sink.number >= 1 && m_sink.number <= m_out.types.size())
            m_out.types[m_sink.number - 1].callingConvention = t;
        else if (m_sink.kind == Sink::Address && m_sink.number >= 1 && m_sink.number <= m_out.addresses.size())
            m_out.addresses[m_sink.number - 1].callingConvention = t;
    }

    DcuAddressSlot& slot(uint32_t address)
    {
        if (address >= 1 && address <= m_out.addresses.size())
            return m_out.addresses[address - 1];
        m_scratch = {};
        return m_scratch;
    }

    DcuTypeSlot& typeSlot(uint32_t number)
    {
        if (number >= 1 && number <= m_out.types.size())
            return m_out.types[number - 1];
        m_scratchType = {};
        return m_scratchType;
    }

    // A named record's address, with its name and flags kept.
    uint32_t addNamed(uint8_t t, uint64_t at, std::string_view n, uint64_t flags = 0, uint64_t flags1 = 0)
    {
        const uint32_t address = addAddress(t, at);
        DcuAddressSlot& a = slot(address);
        a.name = std::string(n);
        a.flags = flags;
        a.flags1 = flags1;
        return address;
    }

    void unknown(uint8_t t, uint64_t at)
    {
        fail(at, "unknown tag $" + hexText(t, 2) + " (no record of " + dcuCompilerName(m_fmt) + " starts with it)");
    }

    // The common part of a declaration: name and flags.
    struct Named {
        std::string_view name;
        uint64_t flags = 0;
        uint64_t flags1 = 0;
    };

    Named named(bool nestedTypeName)
    {
        Named n;
        n.name = name();
        n.flags = P();
        if (from(F::D8))
            n.flags1 = P();
        if (from(F::D2009))
            P();
        if ((n.flags & 0x40) && !nestedTypeName)
            u32();
        if (from(F::D8) && (n.flags1 & 0x80))
            P();
        return n;
    }

    // The field that records of Delphi 3 to 8 carry inside a package.
    void packageField(const Named& n)
    {
        if (!m_inPackage || before(F::D3) || from(F::D2005))
            return;
        if ((before(F::D6) && (n.flags & 0x80)) || (from(F::D6) && (n.flags & 0x100)))
            P();
    }

    // A member or parameter: name and flags.
    struct Member {
        std::string_view name;
        uint64_t flags = 0;
        uint64_t flags1 = 0;
        bool ref = false;
    };

    Member member(bool inParams)
    {
        Member m;
        m.name = name();
        m.flags = P();
        if (from(F::D8))
            m.flags1 = P();
        if (from(F::D2009))
            P();
        if (inParams && from(F::XE4) && (m.flags & 0x40)) {
            u32();
            m.ref = true;
        }
        return m;
    }

    uint32_t addMember(uint8_t t, uint64_t at, const Member& m)
    {
        const uint32_t address = addNamed(t, at, m.name, m.flags, m.flags1);
        slot(address).ref = m.ref;
        return address;
    }

    void record(uint8_t t, uint64_t at, ListKind kind, int depth)
    {
        const uint8_t outerTag = m_recordTag;
        const uint64_t outerAt = m_recordAt;
        m_recordTag = t;
        m_recordAt = at;
        if (isTypeTag(t))
            typeDefinition(t, at, depth);
        else
            otherRecord(t, at, kind, depth);
        m_recordTag = outerTag;
        m_recordAt = outerAt;
    }

    void otherRecord(uint8_t t, uint64_t at, ListKind kind, int depth)
    {
        const bool nested = kind != ListKind::Top;
        switch (t) {
        case tag::SourceFile:
        case tag::ObjectFile:
        case tag::ResourceFile:
        case tag::Tag73File:
        case tag::InlineSourceFile:
            if (t == tag::InlineSourceFile && before(F::D2010))
                return unknown(t, at);
            return sourceRecord(t);
        case tag::UnitFlags:
            P();
            if (from(F::D2006))
                P();
            if (from(F::D4))
                P();
            return;
        case tag::PackageHeader:
            if (before(F::D11))
                return unknown(t, at);
            u8();
            u32();
            u32();
            return;
        case tag::InterfaceUses:
        case tag::ImplementationUses:
        case tag::DllUses:
        case tag::DllUses2:
            if (t == tag::DllUses2 && before(F::D12))
                return unknown(t, at);
            return usesRecord(t, at);
        case tag::Var:
        case tag::Absolute:
            if (nested)
                return fieldOrParam(t, at, kind);
            return variable(t, at, kind);
        case tag::ValueParam:
        case tag::VarParam:
        case tag::ResultParam:
        case tag::Field:
        case tag::ClassVar:
            return fieldOrParam(t, at, kind);
        case tag::TypedConst:
        case tag::ThreadVar:
        case tag::ResString:
        case tag::SpecialVar:
            return variable(t, at, kind);
        case tag::Const:
            return constant(at, kind);
        case tag::TypeInfo: {
            const Named n = named(false);
            addNamed(t, at, n.name, n.flags, n.flags1);
            P();
            P();
            packageField(n);
            return;
        }
        case tag::TypeName:
            return typeName(at, kind);
        case tag::Proc:
            return procedure(at, kind, depth);
        case tag::SysProc:
            if (from(F::D8))
                return unknown(t, at);
            addNamed(t, at, name());
            P();
            I();
            return;
        case tag::Label:
            addNamed(t, at, name());
            P();
            if (from(F::D8))
                P();
            if (from(F::D2009))
                P();
            return;
        case tag::Exports: {
            const std::string_view n = name();
            const uint32_t address = addNamed(t, at, n);
            P();
            P();
            // An entry without a name exports nothing a caller could name.
            if (ok() && kind == ListKind::Top && !n.empty())
                push(std::string(n), DcuDeclarationKind::Exports, DcuTypeKind::None, 0, address);
            return;
        }
        case tag::Method:
        case tag::Constructor:
        case tag::Destructor:
            return method(t, at, kind);
        case tag::Property:
            if (kind == ListKind::Disp)
                return fieldOrParam(t, at, kind);
            return property(at);
        case tag::D7Tag34: {
            if (before(F::D7))
                return unknown(t, at);
            const Named n = named(false);
            addNamed(t, at, n.name, n.flags, n.flags1);
            P();
            packageField(n);
            return list(ListKind::Plain, depth);
        }
        case tag::StrConst: {
            if (before(F::D8))
                return unknown(t, at);
            const Named n = named(false);
            const uint32_t address = addNamed(t, at, n.name, n.flags, n.flags1);
            slot(address).type = static_cast<uint32_t>(P());
            P();
            if (from(F::XE))
                u8();
            if (ok() && kind == ListKind::Top && (n.flags & 0x40) && !isCompilerName(n.name))
                push(std::string(n.name), DcuDeclarationKind::Const, DcuTypeKind::None, 0, address);
            return;
        }
        case tag::SetDefault:
            P();
            P();
            return;
        case tag::Code: {
            const uint64_t n = count(1);
            // The unit's first block holds its code and data: typed
            // constants keep their values there, at the offset they name.
            if (ok() && !m_dataBlock)
                m_dataBlock = m_bytes.chars().substr(static_cast<size_t>(m_pos), static_cast<size_t>(n));
            skip(n);
            return;
        }
        case tag::Fixups: {
            // The fixups of the first code and data block: each entry moves
            // on from the one before by its first field, then gives its
            // kind and the address it points at.
            const bool keep = m_dataBlock && !m_fixupsRead;
            m_fixupsRead = m_fixupsRead || m_dataBlock.has_value();
            const uint64_t n = count(3);
            uint64_t offset = 0;
            for (uint64_t i = 0; i < n && ok(); ++i) {
                offset += P();
                const uint8_t fixupKind = u8();
                const uint64_t target = P();
                if (keep && ok() && offset < m_dataBlock->size())
                    m_fixups.push_back({static_cast<uint32_t>(offset), fixupKind, static_cast<uint32_t>(target)});
            }
            return;
        }
        case tag::CodeLines: {
            const uint64_t n = count(2);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                I();
                P();
            }
            return;
        }
        case tag::LineRanges: {
            const uint64_t n = count(3);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                P();
                P();
                P();
            }
            return;
        }
        case tag::Scopes: {
            const uint64_t per = from(F::D10_3) ? 6 : 5;
            const uint64_t n = count(per);
            for (uint64_t i = 0; i < n * per && ok(); ++i)
                P();
            return;
        }
        case tag::SymbolRefs: {
            const uint64_t n = count(4);
            P();
            for (uint64_t i = 0; i < n && ok(); ++i) {
                P();
                P();
                const uint64_t m = count(1);
                P();
                for (uint64_t j = 0; j < m && ok(); ++j)
                    P();
            }
            return;
        }
        case tag::LocalVarTable:
            return localVarTable();
        case tag::Tag98:
            if (before(F::D3))
                return unknown(t, at);
            u8();
            P();
            return;
        case tag::ExtraInfo:
            if (before(F::D7))
                return unknown(t, at);
            return extraInfo(at);
        case tag::AddressFill: {
            if (before(F::D7))
                return unknown(t, at);
            const int64_t v = I();
            if (v < 0)
                m_fillAt.reset();
            else if (v == 0)
                fail(at, "address 0 given as where the next records go");
            else
                m_fillAt = static_cast<uint64_t>(v - 1);
            return;
        }
        case tag::Tag9F:
            if (before(F::D8))
                return unknown(t, at);
            u32();
            return;
        case tag::TagA0: {
            if (before(F::D2006))
                return unknown(t, at);
            if (from(F::XE))
                u8();
            const uint64_t n = count(1);
            skip(n);
            return;
        }
        case tag::TagA1: {
            if (before(F::D2006))
                return unknown(t, at);
            for (int i = 0; i < 4; ++i)
                P();
            const uint64_t n = count(1);
            for (uint64_t i = 0; i < n && ok(); ++i)
                P();
            return;
        }
        case tag::TagA2:
            if (before(F::D2006))
                return unknown(t, at);
            return;
        case tag::DeclCopy:
            if (before(F::D2006))
                return unknown(t, at);
            P();
            if (before(F::D11))
                addAddress(t, at);
            return;
        case tag::TagA5:
            if (before(F::D2009))
                return unknown(t, at);
            return;
        case tag::TagA6: {
            // A generic routine's type parameters: the type names in this
            // list, each naming a generic parameter type ($59).
            if (before(F::D2009))
                return unknown(t, at);
            const Sink owner = m_sink;
            const size_t before = m_out.addresses.size();
            list(ListKind::Plain, depth);
            if (kind != ListKind::Params || owner.kind != Sink::Address || owner.number == 0 || owner.number > before)
                return;
            for (size_t a = before; a < m_out.addresses.size(); ++a) {
                if (m_out.addresses[a].tag == tag::TypeName)
                    slot(owner.number).genericParams.push_back(static_cast<uint32_t>(a + 1));
            }
            return;
        }
        case tag::TagA7: {
            // The type parameters (or arguments) of a generic type: with an
            // owner, of the type defined last; without, of the type whose
            // list this is.
            if (before(F::D2009))
                return unknown(t, at);
            const uint64_t owner = P();
            const uint64_t n = count(1);
            std::vector<uint32_t> params;
            for (uint64_t i = 0; i < n && ok(); ++i) {
                params.push_back(static_cast<uint32_t>(P()));
                if (from(F::D12))
                    nameInformation();
            }
            uint32_t of = 0;
            if (owner != 0)
                of = m_lastDefinition;
            else if (m_sink.kind == Sink::Type)
                of = m_sink.number;
            if (ok() && of >= 1 && of <= m_out.types.size() && m_out.types[of - 1].genericParams.empty())
                m_out.types[of - 1].genericParams = std::move(params);
            return;
        }
        case tag::TagA8:
        case tag::TagA9:
        case tag::TagC2:
            if ((t == tag::TagA8 && before(F::D2009)) || (t == tag::TagA9 && before(F::XE4)) ||
                (t == tag::TagC2 && before(F::XE3)))
                return unknown(t, at);
            P();
            return;
        case tag::LineRangesEx:
            if (before(F::D2010))
                return unknown(t, at);
            P();
            P();
            return;
        case tag::TagB0:
            if (before(F::D2009))
                return unknown(t, at);
            addNamed(t, at, name());
            u32();
            refAddress(P());
            return;
        case tag::TagB1: {
            if (before(F::XE2))
                return unknown(t, at);
            const uint64_t n = count(3);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                shortName();
                u8();
                P();
            }
            return;
        }
        case tag::TagB2: {
            if (before(F::XE2))
                return unknown(t, at);
            const uint64_t n = count(7);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                P();
                P();
                u8();
                for (int k = 0; k < 4; ++k)
                    P();
            }
            return;
        }
        case tag::TagB5: {
            if (before(F::D10))
                return unknown(t, at);
            const uint64_t n = count(7);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                const uint64_t zeroAt = m_pos;
                if (u8() != 0 && ok())
                    return fail(zeroAt, "the record with tag $B5 at offset " + std::to_string(at) +
                                            " holds an entry that does not start with 0");
                shortName();
                u16();
                P();
                P();
                const uint64_t m = count(1);
                for (uint64_t j = 0; j < m && ok(); ++j)
                    P();
            }
            return;
        }
        case tag::NextOverload:
            if (before(F::XE7))
                return unknown(t, at);
            refAddress(P());
            return;
        case tag::Tag6F: {
            if (before(F::D8))
                return unknown(t, at);
            if (before(F::D2009)) {
                addAddress(t, at);
                P();
                return;
            }
            addNamed(t, at, name());
            u32();
            u8();
            u8();
            return list(ListKind::Plain, depth);
        }
        case tag::LocalsOpen:
        case tag::LocalsClose:
            // They bracket a routine's local declarations, which are read
            // record by record like the rest of the list.
            return;
        default:
            if (t >= tag::CallFirst && t <= tag::CallLast && from(F::D3) && kind != ListKind::Top)
                return callingConvention(t);
            return unknown(t, at);
        }
    }

    void sourceRecord(uint8_t t)
    {
        const std::string_view n = name();
        u32();
        const uint64_t index = P();
        if (!ok() || t == tag::InlineSourceFile)
            return;
        DcuSourceKind k = DcuSourceKind::Include;
        if (t == tag::ObjectFile)
            k = DcuSourceKind::Object;
        else if (t == tag::ResourceFile)
            k = DcuSourceKind::Resource;
        else if (t == tag::SourceFile && index == 0)
            k = DcuSourceKind::Source;
        m_out.sources.push_back({std::string(n), k});
    }

    void usesRecord(uint8_t t, uint64_t at)
    {
        const bool dll = t == tag::DllUses || t == tag::DllUses2;
        DcuUses uses;
        uses.unit = std::string(name());
        if (from(F::D8) && !dll)
            P();
        if (before(F::D2006))
            u32();
        else
            P();
        if (m_fmt == F::D7 || (from(F::D8) && dll))
            u32();
        if (from(F::D2009))
            P();
        const uint32_t usesAddress = addNamed(t, at, uses.unit);
        while (ok()) {
            const uint64_t subAt = m_pos;
            const uint8_t sub = u8();
            if (!ok() || sub == tag::ListEnd)
                break;
            switch (sub) {
            case tag::ImportedType:
            case tag::ImportedTypeAlias: {
                const std::string_view n = name();
                if (sub == tag::ImportedTypeAlias)
                    P();
                u32();
                const uint32_t number = addType(sub, subAt);
                const uint32_t address = addNamed(sub, subAt, n);
                m_out.types[number - 1].nameAddress = address;
                m_out.types[number - 1].importUnit = usesAddress;
                uses.imports.emplace_back(n);
                break;
            }
            case tag::ImportedValue:
                uses.imports.emplace_back(name());
                u32();
                addNamed(sub, subAt, uses.imports.back());
                break;
            case tag::Tag9F:
                if (before(F::D8))
                    return unknown(sub, subAt);
                u32();
                break;
            case tag::ExtraInfo:
                if (before(F::D7))
                    return unknown(sub, subAt);
                extraInfo(subAt);
                break;
            default:
                return unknown(sub, subAt);
            }
        }
        if (!ok())
            return;
        if (t == tag::InterfaceUses)
            m_out.interfaceUses.push_back(std::move(uses));
        else if (t == tag::ImplementationUses)
            m_out.implementationUses.push_back(std::move(uses));
    }

    // A declaration of the interface, with the type number it refers to
    // (a constant's type, a type name's type, a routine's result type).
    void declare(const Named& n, uint32_t address, DcuDeclarationKind k, DcuTypeKind typeKind = DcuTypeKind::None,
                 uint64_t type = 0)
    {
        if (ok() && (n.flags & 0x40) && !isCompilerName(n.name))
            push(std::string(n.name), k, typeKind, type, address);
    }

    void push(std::string name, DcuDeclarationKind k, DcuTypeKind typeKind, uint64_t type, uint32_t address)
    {
        m_out.declarations.push_back({std::move(name), k, typeKind, address});
        m_pending.push_back({type, false});
    }

    void variable(uint8_t t, uint64_t at, ListKind kind)
    {
        const Named n = named(false);
        const uint32_t address = addNamed(t, at, n.name, n.flags, n.flags1);
        const bool absolute = t == tag::Absolute;
        const auto type = static_cast<uint32_t>(P());
        const uint64_t second = absolute ? refAddress(P()) : P();
        slot(address).type = type;
        if (absolute)
            slot(address).target = static_cast<uint32_t>(second);
        else
            slot(address).value = static_cast<int64_t>(second);
        packageField(n);
        if (kind != ListKind::Top)
            return;
        switch (t) {
        case tag::Var:
        case tag::Absolute:
            return declare(n, address, DcuDeclarationKind::Var);
        case tag::ThreadVar:
            return declare(n, address, DcuDeclarationKind::ThreadVar);
        case tag::TypedConst:
            return declare(n, address, DcuDeclarationKind::TypedConst);
        case tag::ResString:
            return declare(n, address, DcuDeclarationKind::ResourceString);
        default:
            return;
        }
    }

    // A constant's type, kind, size and value, into the constant's slot.
    // A constant's type, kind and value as a constant record (and an
    // attribute's argument) keeps them.
    DcuAttributeArgument readConstant()
    {
        DcuAttributeArgument c;
        c.type = static_cast<uint32_t>(P());
        if (from(F::D5))
            c.constKind = static_cast<uint8_t>(P());
        const uint64_t size = count(1);
        c.hasValue = size == 0 && !(from(F::XE2) && c.constKind == 4);
        if (c.hasValue)
            c.value = I();
        else
            c.bytes = std::string(bytesAsText(size));
        return c;
    }

    uint64_t constantValue(uint32_t address)
    {
        DcuAttributeArgument c = readConstant();
        DcuAddressSlot& a = slot(address);
        a.type = c.type;
        a.constKind = c.constKind;
        a.hasValue = c.hasValue;
        a.value = c.value;
        a.bytes = std::move(c.bytes);
        return a.type;
    }

    void constant(uint64_t at, ListKind kind)
    {
        const Named n = named(false);
        const uint32_t address = addNamed(tag::Const, at, n.name, n.flags, n.flags1);
        const uint64_t type = constantValue(address);
        packageField(n);
        if (kind != ListKind::Top)
            return;
        declare(n, address, DcuDeclarationKind::Const, DcuTypeKind::None, type);
    }

    void typeName(uint64_t at, ListKind kind)
    {
        const bool nested = kind != ListKind::Top;
        const Named n = named(nested);
        const uint32_t address = addNamed(tag::TypeName, at, n.name, n.flags, n.flags1);
        const uint64_t number = P();
        slot(address).type = static_cast<uint32_t>(number);
        packageField(n);
        if (!ok())
            return;
        // The first name of a type stays its name; the type may be defined
        // before or after it, so the slot takes the name at the end.
        const bool visible = !isCompilerName(n.name);
        bool first = false;
        if (!m_firstNames.count(number)) {
            m_firstNames.emplace(number, address);
            first = visible;
        }
        if (visible && !m_visiblyNamed.count(number)) {
            m_visiblyNamed.insert(number);
            first = true;
        }
        if (kind != ListKind::Top)
            return;
        // The elements of an enumeration are constants of its type, written
        // just before its name.
        for (size_t i = m_out.declarations.size(); i > 0; --i) {
            Pending& p = m_pending[i - 1];
            if (m_out.declarations[i - 1].kind != DcuDeclarationKind::Const || p.type != number)
                break;
            p.enumElement = true;
        }
        DcuTypeKind typeKind = first ? DcuTypeKind::None : DcuTypeKind::Alias;
        if (n.name.find('<') != std::string_view::npos)
            typeKind = DcuTypeKind::Generic;
        declare(n, address, DcuDeclarationKind::Type, typeKind, number);
    }

    // The bytes of each typed constant of the interface from the data
    // block, as many as its type takes when the unit tells (a type it
    // defines), else up to MaxTypedConstBytes: the writer reads what the
    // type needs of them.
    // Units with such constants also keep the block and its fixups, which
    // give the values of strings and pointers.
    void keepTypedConstants()
    {
        if (!m_dataBlock)
            return;
        bool any = false;
        for (const DcuDeclaration& d : m_out.declarations) {
            if (d.kind != DcuDeclarationKind::TypedConst || d.address == 0 || d.address > m_out.addresses.size())
                continue;
            if (!any) {
                any = true;
                m_out.dataBlock = std::string(*m_dataBlock);
                m_out.fixups = std::move(m_fixups);
            }
            DcuAddressSlot& a = m_out.addresses[d.address - 1];
            if (a.value < 0 || static_cast<uint64_t>(a.value) >= m_dataBlock->size())
                continue;
            uint64_t size = MaxTypedConstBytes;
            if (a.type >= 1 && a.type <= m_out.types.size() && m_out.types[a.type - 1].size > 0)
                size = std::min<uint64_t>(size, static_cast<uint64_t>(m_out.types[a.type - 1].size));
            a.bytes = std::string(m_dataBlock->substr(static_cast<size_t>(a.value), static_cast<size_t>(size)));
        }
    }

    // What the walk could not know when it met a declaration: the kind of
    // a type defined after its name, whether a routine's result type is
    // void, whether a constant is an element of an enumeration.
    void resolveDeclarations()
    {
        for (const auto& [number, address] : m_firstNames) {
            if (number >= 1 && number <= m_out.types.size() && m_out.types[number - 1].nameAddress == 0)
                m_out.types[number - 1].nameAddress = address;
        }
        std::vector<DcuDeclaration> kept;
        kept.reserve(m_out.declarations.size());
        for (size_t i = 0; i < m_out.declarations.size(); ++i) {
            DcuDeclaration& d = m_out.declarations[i];
            const Pending& p = m_pending[i];
            const bool known = p.type >= 1 && p.type <= m_out.types.size();
            if (d.kind == DcuDeclarationKind::Const && p.enumElement && known &&
                m_out.types[p.type - 1].tag == tag::Enum)
                continue;
            if (d.kind == DcuDeclarationKind::Type && d.typeKind == DcuTypeKind::None)
                d.typeKind = known ? kindOfDefinition(p.type) : DcuTypeKind::Alias;
            if (d.kind == DcuDeclarationKind::Procedure && !isVoid(p.type))
                d.kind = DcuDeclarationKind::Function;
            kept.push_back(std::move(d));
        }
        m_out.declarations = std::move(kept);
        m_pending.clear();
    }

    DcuTypeKind kindOfDefinition(uint64_t number) const
    {
        const uint64_t i = number - 1;
        const uint8_t t = m_out.types[i].tag;
        switch (t) {
        case tag::Class:
        case tag::MetaClass:
            return DcuTypeKind::Class;
        case tag::ClassOf:
            return DcuTypeKind::ClassOf;
        case tag::Record:
            return DcuTypeKind::Record;
        case tag::Object:
            return DcuTypeKind::Object;
        case tag::Interface:
            if (m_out.types[i].flags & 0x80)
                return DcuTypeKind::ReferenceType;
            return (m_out.types[i].flags & 0x04) ? DcuTypeKind::DispInterface : DcuTypeKind::Interface;
        case tag::Enum:
            return DcuTypeKind::Enum;
        case tag::Set:
            return DcuTypeKind::Set;
        case tag::BoolRange:
        case tag::CharRange:
        case tag::IntRange:
        case tag::WideCharRange:
        case tag::WideRange:
            return DcuTypeKind::Subrange;
        case tag::Array:
            return DcuTypeKind::Array;
        case tag::DynArray:
            return DcuTypeKind::DynamicArray;
        case tag::ShortString:
        case tag::AnsiString:
        case tag::WideString:
        case tag::UnicodeString:
            return DcuTypeKind::String;
        case tag::Pointer:
            return DcuTypeKind::Pointer;
        case tag::ProcType:
            return (m_out.types[i].flags & 0x10) ? DcuTypeKind::MethodType : DcuTypeKind::ProcedureType;
        case tag::Float:
            return DcuTypeKind::Float;
        case tag::File:
        case tag::Text:
            return DcuTypeKind::File;
        case tag::Variant:
            return DcuTypeKind::Variant;
        case tag::GenericArg:
        case tag::GenericInst:
            return DcuTypeKind::Generic;
        default:
            return DcuTypeKind::Alias;
        }
    }

    // Procedure records the compiler makes for itself carry no parameter
    // list: named empty, ".", "..", ".x" or "$x".
    static bool isCompilerRoutine(std::string_view n) { return n.empty() || n.front() == '.' || n.front() == '$'; }

    void procedure(uint64_t at, ListKind kind, int depth)
    {
        const Named n = named(false);
        const uint32_t address = addNamed(tag::Proc, at, n.name, n.flags, n.flags1);
        P();
        P(); // code size
        if (from(F::XE))
            u8();
        uint64_t result = 0;
        if (!isCompilerRoutine(n.name)) {
            if (from(F::D3))
                slot(address).routineFlags = P();
            result = P();
            slot(address).type = static_cast<uint32_t>(result);
            if (from(F::D8))
                P();
            packageField(n);
            list(ListKind::Params, depth, addressSink(address));
        } else {
            packageField(n);
        }
        if (!ok() || kind != ListKind::Top || !(n.flags & 0x40))
            return;
        // Method bodies ("TForm1.Button1Click"), the unit's initialization
        // (named after the unit) and finalization are not declarations.
        if (n.name.find('.') != std::string_view::npos || isCompilerRoutine(n.name) || n.name == "Finalization" ||
            sameAsciiIgnoringCase(n.name, unitNameHint()))
            return;
        declare(n, address, DcuDeclarationKind::Procedure, DcuTypeKind::None, result);
    }

    // The unit's name as its sources tell it so far (the main source record
    // comes before the declarations).
    std::string_view unitNameHint()
    {
        if (m_unitName.empty() && !m_out.sources.empty()) {
            for (const DcuSource& s : m_out.sources) {
                if (s.kind == DcuSourceKind::Source)
                    m_unitName = unitNameOf(s.name);
            }
        }
        return m_unitName;
    }

    bool isVoid(uint64_t type) const
    {
        if (type == 0 || type > m_out.types.size())
            return true;
        return m_out.types[type - 1].tag == tag::Void;
    }

    void fieldOrParam(uint8_t t, uint64_t at, ListKind kind)
    {
        const uint32_t address = addMember(t, at, member(kind == ListKind::Params));
        const auto type = static_cast<uint32_t>(P());
        if (kind == ListKind::Interface || kind == ListKind::Disp)
            P();
        const int64_t value = I();
        slot(address).type = type;
        slot(address).value = value;
    }

    void method(uint8_t t, uint64_t at, ListKind kind)
    {
        const Member m = member(false);
        const uint32_t address = addMember(t, at, m);
        uint64_t target = 0;
        int64_t value = 0;
        if (m_fmt == F::D2) {
            target = P();
            value = I();
        } else {
            value = I();
            if (kind == ListKind::Interface || kind == ListKind::Disp)
                P();
            target = P();
        }
        slot(address).target = static_cast<uint32_t>(target);
        slot(address).value = value;
        if (kind == ListKind::Interface || kind == ListKind::Disp)
            return;
        if (from(F::D2009) && !m.name.empty())
            u8();
        if (from(F::D7) || m.name.empty())
            P();
    }

    void property(uint64_t at)
    {
        const std::string_view n = name();
        const auto flags = static_cast<uint64_t>(I());
        uint64_t flags1 = 0;
        if (from(F::D8))
            flags1 = P();
        if (from(F::D2009))
            P();
        const uint32_t address = addNamed(tag::Property, at, n, flags, flags1);
        const auto type = static_cast<uint32_t>(P());
        I();
        const int64_t index = I();
        const auto read = static_cast<uint32_t>(refAddress(P()));
        const auto write = static_cast<uint32_t>(refAddress(P()));
        const auto stored = static_cast<uint32_t>(refAddress(P()));
        if (from(F::D8)) {
            P();
            P();
        }
        const int64_t defaultValue = I();
        DcuAddressSlot& a = slot(address);
        a.type = type;
        a.value = index;
        a.read = read;
        a.write = write;
        a.stored = stored;
        a.defaultValue = defaultValue;
    }

    void localVarTable()
    {
        const uint64_t n = count(3);
        const bool win64 = from(F::XE2) && m_platform == DcuPlatform::Win64;
        for (uint64_t i = 0; i < n && ok();) {
            const uint64_t first = P();
            if (win64 && isProcedureAddress(first)) {
                // Opens the procedure: not counted, and it and the next
                // entry end in P (the same bytes as I).
                P();
                P();
                continue;
            }
            P();
            I();
            ++i;
        }
    }

    bool isProcedureAddress(uint64_t address) const
    {
        return address >= 1 && address <= m_out.addresses.size() && m_out.addresses[address - 1].tag == tag::Proc;
    }

    // --- type definitions ---------------------------------------------

    void setRange(uint32_t number, uint32_t base, int64_t low, int64_t high)
    {
        DcuTypeSlot& slot = typeSlot(number);
        slot.base = base;
        slot.low = low;
        slot.high = high;
    }

    void typeDefinition(uint8_t t, uint64_t at, int depth)
    {
        if ((t == tag::MetaClass && before(F::D8)) ||
            ((t == tag::DynArray || t == tag::GenericArg || t == tag::GenericInst || t == tag::UnicodeString) &&
             before(F::D2009)))
            return unknown(t, at);
        P(); // RTTI size
        const int64_t size = I();
        P(); // address
        if (from(F::D2005))
            P();
        if (!ok())
            return;
        const uint32_t number = addType(t, at);
        m_lastDefinition = number;
        typeSlot(number).size = size;
        switch (t) {
        case tag::Void:
            if (from(F::XE))
                u8();
            return;
        case tag::BoolRange:
        case tag::CharRange:
        case tag::IntRange:
        case tag::WideCharRange:
        case tag::WideRange: {
            const auto base = static_cast<uint32_t>(P());
            const int64_t low = I();
            const int64_t high = I();
            setRange(number, base, low, high);
            if (from(F::D8))
                P();
            else
                u8();
            return;
        }
        case tag::Enum: {
            const auto base = static_cast<uint32_t>(P());
            if (from(F::D2009))
                P();
            I();
            const int64_t low = I();
            const int64_t high = I();
            setRange(number, base, low, high);
            if (from(F::D8))
                P();
            else
                u8();
            return;
        }
        case tag::Pointer:
        case tag::DynArray: {
            const auto target = static_cast<uint32_t>(P());
            typeSlot(number).base = target;
            if (from(F::D2009))
                P();
            return;
        }
        case tag::Float: {
            const uint8_t kind = u8();
            typeSlot(number).flags = kind;
            if ((kind & 0x80) && from(F::D2009))
                u8();
            return;
        }
        case tag::Set: {
            u8();
            const auto base = static_cast<uint32_t>(P());
            typeSlot(number).base = base;
            return;
        }
        case tag::ShortString:
        case tag::AnsiString:
        case tag::WideString:
        case tag::UnicodeString: {
            u8();
            P();
            P();
            if (from(F::D2009)) {
                const auto codePage = static_cast<uint32_t>(P());
                typeSlot(number).codePage = codePage;
            }
            return;
        }
        case tag::Array: {
            u8();
            const auto index = static_cast<uint32_t>(P());
            const auto element = static_cast<uint32_t>(P());
            typeSlot(number).index = index;
            typeSlot(number).base = element;
            return;
        }
        case tag::File: {
            const auto element = static_cast<uint32_t>(P());
            typeSlot(number).base = element;
            return;
        }
        case tag::Text:
            return;
        case tag::Variant:
            if (from(F::D3))
                u8();
            return;
        case tag::ClassOf: {
            // The class comes first (measured: it is always the type
            // defined right after), then an address.
            const auto target = static_cast<uint32_t>(P());
            P();
            typeSlot(number).base = target;
            return;
        }
        case tag::ProcType: {
            uint64_t flags = 0;
            if (from(F::D3))
                flags = P();
            const auto result = static_cast<uint32_t>(P());
            typeSlot(number).flags = flags;
            typeSlot(number).base = result;
            return list(ListKind::Params, depth, typeSink(number));
        }
        case tag::Record:
            typeSlot(number).flags = u8();
            if (from(F::D2005)) {
                if (from(F::D2006)) {
                    u8();
                    u8();
                }
                P();
            }
            if (from(F::D2009)) {
                P();
                P();
            }
            if (from(F::D2010))
                P();
            return list(ListKind::Members, depth, typeSink(number));
        case tag::Object: {
            u8();
            if (from(F::D2006))
                P();
            if (from(F::XE))
                u8();
            const auto parent = static_cast<uint32_t>(P());
            typeSlot(number).base = parent;
            P();
            I();
            I();
            if (from(F::XE2))
                P();
            return list(ListKind::Members, depth, typeSink(number));
        }
        case tag::Class:
        case tag::MetaClass:
            return classDefinition(t, number, depth);
        case tag::Interface:
            return interfaceDefinition(number, depth);
        case tag::GenericArg: {
            // A generic type parameter: the types it is constrained to,
            // then a word whose bits are not known.
            const uint64_t n = count(1);
            for (uint64_t i = 0; i < n && ok(); ++i)
                typeSlot(number).interfaces.push_back(static_cast<uint32_t>(P()));
            typeSlot(number).flags = P();
            return;
        }
        case tag::GenericInst: {
            if (from(F::XE))
                u8();
            P();
            const uint64_t n = count(1);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                P();
                if (from(F::D12))
                    nameInformation();
            }
            P();
            return;
        }
        default:
            return unknown(t, at);
        }
    }

    void classDefinition(uint8_t t, uint32_t number, int depth)
    {
        if (from(F::D2006))
            u8();
        if (from(F::D2009)) {
            if (from(F::XE2))
                u8();
            else
                P();
            u8();
        }
        const auto parent = static_cast<uint32_t>(P());
        P();
        I(); // instance size
        P();
        P();
        P();
        P();
        const uint64_t flags = from(F::D8) ? P() : u8();
        typeSlot(number).base = parent;
        typeSlot(number).flags = flags;
        if (from(F::D2010))
            P();
        if (m_inPackage && ((before(F::D8) && (flags & 0x10)) || (from(F::D8) && (flags & 8)))) {
            P();
            const uint64_t n = count(1);
            for (uint64_t i = 0; i < n && ok(); ++i)
                P();
        }
        if (from(F::D3)) {
            if (t == tag::MetaClass) {
                P();
                P();
            }
            const uint64_t at = m_pos;
            const int64_t interfaces = I();
            if (interfaces < 0 || static_cast<uint64_t>(interfaces) > m_bytes.size() - m_pos) {
                if (ok())
                    fail(at, "a class with " + std::to_string(interfaces) + " interfaces");
                return;
            }
            for (int64_t i = 0; i < interfaces && ok(); ++i) {
                const auto implemented = static_cast<uint32_t>(P());
                typeSlot(number).interfaces.push_back(implemented);
                P();
                uint64_t m = 0;
                if (from(F::D2006)) {
                    P();
                    m = count(4);
                }
                if (from(F::D2010)) {
                    P();
                    P();
                }
                for (uint64_t j = 0; j < m && ok(); ++j) {
                    u8();
                    name();
                    P();
                    P();
                }
                if (from(F::D12))
                    ndx(true);
            }
        }
        list(ListKind::Members, depth, typeSink(number));
    }

    void interfaceDefinition(uint32_t number, int depth)
    {
        if (from(F::D2009))
            u8();
        const auto parent = static_cast<uint32_t>(P());
        I(); // method count
        const std::string_view guid = bytesAsText(16);
        const uint8_t flags = u8();
        typeSlot(number).base = parent;
        typeSlot(number).flags = flags;
        typeSlot(number).guid = std::string(guid);
        if (from(F::D8)) {
            if (from(F::D2010))
                P();
            const uint64_t n = count(2);
            for (uint64_t i = 0; i < n && ok(); ++i) {
                P();
                P();
            }
        }
        const bool disp = (flags & 0x04) != 0;
        list(disp ? ListKind::Disp : ListKind::Interface, depth, typeSink(number));
    }

    // --- extra information ($9C) --------------------------------------

    uint8_t extraInfoEnd() const
    {
        if (from(F::D2009))
            return 0xFF;
        if (from(F::D2005))
            return 0x0F;
        if (from(F::D8))
            return 0x0D;
        return 0x06;
    }

    bool isIOS() const
    {
        return m_platform == DcuPlatform::IOSDevice32 || m_platform == DcuPlatform::IOSDevice64 ||
               m_platform == DcuPlatform::IOSSimulator || m_platform == DcuPlatform::IOSSimulatorArm64;
    }

    bool isAndroid() const { return m_platform == DcuPlatform::Android32 || m_platform == DcuPlatform::Android64; }

    void extraInfo(uint64_t at)
    {
        const uint8_t end = extraInfoEnd();
        while (ok()) {
            const uint64_t subAt = m_pos;
            const uint8_t sub = u8();
            if (!ok() || sub == end)
                return;
            switch (sub) {
            case 1: {
                const uint64_t subject = P();
                const uint64_t g = P();
                const bool era2005 = from(F::D2005) && before(F::D2009);
                if (from(F::D2006) && before(F::D10_1) && !isIOS() && !(isAndroid() && before(F::D10_4)) &&
                    (g & 0x1000000))
                    P();
                std::string_view message;
                if (from(F::D2009)) {
                    if (g & 0x800000)
                        P();
                    if (g & 1)
                        message = ndx();
                }
                if (ok() && (g & 0x0F) && subject >= 1 && subject <= m_out.addresses.size()) {
                    DcuHints& h = m_out.hints[static_cast<uint32_t>(subject)];
                    h.bits = static_cast<uint8_t>(g & 0x0F);
                    h.message = message;
                }
                if (from(F::D2009)) {
                    if (from(F::XE6) && (g & 0x80000000))
                        attributes(subject);
                }
                if ((era2005 && (g & 0x80000)) || (from(F::D2009) && (g & 0x40000)))
                    inlineBlock();
                if ((era2005 && (g & 0x100000)) || (from(F::D2009) && (g & 0x80000)))
                    P();
                break;
            }
            case 4:
            case 9:
            case 0x12:
                if ((sub == 4 && before(F::D2006)) || (sub == 0x12 && before(F::D2009)))
                    return unknownSub(sub, subAt, at);
                P();
                P();
                break;
            case 6:
            case 7:
                for (int i = 0; i < 4; ++i)
                    P();
                break;
            case 0x0C:
            case 0x10:
            case 0x15:
                if ((sub == 0x10 && before(F::D2009)) || (sub == 0x15 && before(F::XE2)))
                    return unknownSub(sub, subAt, at);
                P();
                P();
                P();
                break;
            case 8:
            case 0x0D:
            case 0x16:
                if ((sub != 0x0D && before(F::D11)) || (sub == 0x0D && before(F::D2005)))
                    return unknownSub(sub, subAt, at);
                P();
                ndx();
                break;
            case 0x11:
                if (before(F::XE4))
                    return unknownSub(sub, subAt, at);
                refAddress(P());
                refAddress(P());
                break;
            case 0x13:
                if (before(F::D2009))
                    return unknownSub(sub, subAt, at);
                refAddress(P());
                P();
                P();
                ndx();
                ndx();
                ndx();
                break;
            case 0x14: {
                if (before(F::D2009))
                    return unknownSub(sub, subAt, at);
                P();
                P();
                const uint64_t n = count(4);
                for (uint64_t i = 0; i < n && ok(); ++i) {
                    P();
                    P();
                    P();
                    ndx();
                }
                break;
            }
            case 0x17:
                if (before(F::D12))
                    return unknownSub(sub, subAt, at);
                P();
                nameInformation();
                nameInformation();
                break;
            default:
                return unknownSub(sub, subAt, at);
            }
        }
    }

    void unknownSub(uint8_t sub, uint64_t subAt, uint64_t at)
    {
        fail(subAt, "unknown entry $" + hexText(sub, 2) + " in the extra information at offset " + std::to_string(at));
    }

    // Name information of generic arguments and interface maps (Delphi 12).
    void nameInformation()
    {
        const uint64_t kind = P();
        switch (kind) {
        case 1:
            P();
            return;
        case 6:
            ndx(true);
            ndx(true);
            return;
        case 10:
            ndx(true);
            P();
            return;
        default:
            return;
        }
    }

    // The attributes on the declaration or member at subject: each names
    // its constructor (an address), then the attribute class (a type
    // number; measured on XE6 to 12 units against their sources), then its
    // arguments.
    void attributes(uint64_t subject)
    {
        const uint64_t n = count(4);
        std::vector<DcuAttribute> found;
        for (uint64_t i = 0; i < n && ok(); ++i) {
            DcuAttribute attribute;
            const uint64_t constructor = P();
            refAddress(constructor);
            P();
            attribute.type = static_cast<uint32_t>(P());
            attribute.constructor = static_cast<uint32_t>(constructor);
            const uint64_t m = count(2);
            for (uint64_t j = 0; j < m && ok(); ++j) {
                const uint64_t argAt = m_pos;
                const uint64_t kind = P();
                if (kind == 0) {
                    // A constant as a const record holds it: type, kind,
                    // size and value.
                    attribute.arguments.push_back(readConstant());
                } else if (kind == 1) {
                    P();
                    const uint64_t reference = P();
                    refAddress(reference);
                    DcuAttributeArgument a;
                    a.isConstant = false;
                    a.reference = static_cast<uint32_t>(reference);
                    attribute.arguments.push_back(std::move(a));
                } else if (ok()) {
                    return fail(argAt, "an attribute argument of unknown kind " + std::to_string(kind));
                }
            }
            found.push_back(std::move(attribute));
        }
        if (ok() && !found.empty() && subject >= 1 && subject <= m_out.addresses.size()) {
            std::vector<DcuAttribute>& list = m_out.attributes[static_cast<uint32_t>(subject)];
            for (DcuAttribute& a : found)
                list.push_back(std::move(a));
        }
    }

    // Inline routines and generic bodies as the compiler's byte code.
    void inlineBlock()
    {
        if (from(F::D2006)) {
            P();
            P();
        }
        skip(count(1));
        P();
        P();
        if (from(F::XE2))
            P();
        for (int i = 0; i < 4; ++i)
            P();
        const uint64_t a = count(1);
        if (from(F::D2009)) {
            P();
            P();
            const uint64_t k = count(4);
            skip(4 * k);
        }
        for (uint64_t i = 0; i < a && ok(); ++i) {
            if (before(F::D2009)) {
                const uint64_t f = P();
                if (f == 0) {
                    refAddress(P());
                    P();
                } else {
                    P();
                }
            } else {
                refAddress(P());
                P();
                P();
                P();
                const uint64_t z = count(1);
                if (from(F::D2010))
                    P();
                for (uint64_t j = 0; j < z && ok(); ++j)
                    P();
            }
        }
        const uint64_t t = count(2);
        for (uint64_t i = 0; i < t && ok(); ++i) {
            const uint64_t kindAt = m_pos;
            const uint64_t kind = P();
            const uint64_t type = P();
            if (kind == 1 && from(F::XE))
                refAddress(type);
            int more = 0;
            if (before(F::D2009)) {
                more = kind == 1 ? 2 : 0;
            } else {
                switch (kind) {
                case 1:
                    more = from(F::XE) ? 2 : 1;
                    break;
                case 2:
                    more = 0;
                    break;
                case 3:
                    more = 2;
                    break;
                case 4:
                    more = 1;
                    break;
                case 5:
                    more = 3;
                    break;
                case 6:
                case 7:
                    if (before(F::XE8))
                        return fail(kindAt, "an inline type entry of unknown kind " + std::to_string(kind));
                    more = from(F::D10_1) ? 1 : 0;
                    break;
                default:
                    if (ok())
                        fail(kindAt, "an inline type entry of unknown kind " + std::to_string(kind));
                    return;
                }
            }
            for (int k = 0; k < more; ++k)
                P();
        }
        const uint64_t u = count(2);
        for (uint64_t i = 0; i < u && ok(); ++i) {
            const uint64_t unit = P();
            const uint64_t m = count(1);
            for (uint64_t j = 0; j < m && ok(); ++j) {
                const uint64_t v = P();
                if (unit == 0)
                    refAddress(v);
            }
        }
        if (from(F::D2006)) {
            const uint64_t n = count(1);
            for (uint64_t i = 0; i < n && ok(); ++i)
                P();
        }
        if (from(F::D2009)) {
            P();
            refAddress(P());
            P();
        }
    }

    ByteView m_bytes;
    DcuFormat m_fmt;
    DcuPlatform m_platform;
    bool m_inPackage;
    DcuUnit& m_out;
    uint64_t m_pos = 0;
    uint8_t m_recordTag = 0;
    uint64_t m_recordAt = 0;
    std::optional<uint64_t> m_fillAt; // where the next addresses go ($9E), 0-based
    struct Pending {
        uint64_t type = 0;
        bool enumElement = false;
    };
    std::vector<Pending> m_pending;                      // beside each declaration
    std::unordered_map<uint64_t, uint32_t> m_firstNames; // type number: address of its first name
    std::unordered_set<uint64_t> m_visiblyNamed;         // type numbers named in the source
    std::string m_unitName;
    Sink m_sink;
    uint32_t m_lastDefinition = 0;               // the type number of the last type definition
    std::optional<std::string_view> m_dataBlock; // the first code and data block
    std::vector<DcuFixup> m_fixups;              // its fixups
    bool m_fixupsRead = false;
    DcuAddressSlot m_scratch;  // what a record outside the numbering writes to
    DcuTypeSlot m_scratchType; // the same for a type
};

} // namespace

Result<DcuUnit> readDcu(ByteView bytes, const DcuIdentity& identity, const DcuReadOptions& options)
{
    const auto magic = bytes.read<uint32_t>(0);
    if (!magic || *magic != identity.magic)
        return Failure(ErrorKind::Malformed, "not a compiled unit of " + dcuCompilerName(identity.format) + " (magic " +
                                                 magicText(identity.magic) + ")")
            .atOffset(0);
    DcuUnit unit;
    unit.identity = identity;
    Walker(bytes, identity, options, unit).run();
    return unit;
}

Result<DcuUnit> readDcu(ByteView bytes, const DcuReadOptions& options)
{
    Result<DcuIdentity> identity = identifyDcu(bytes.chars().substr(0, 4));
    if (!identity)
        return std::move(identity.failure());
    return readDcu(bytes, *identity, options);
}

const char* typeKindText(DcuTypeKind kind)
{
    switch (kind) {
    case DcuTypeKind::None:
        return "";
    case DcuTypeKind::Class:
        return "class";
    case DcuTypeKind::ClassOf:
        return "class of";
    case DcuTypeKind::Record:
        return "record";
    case DcuTypeKind::Object:
        return "object";
    case DcuTypeKind::Interface:
        return "interface";
    case DcuTypeKind::DispInterface:
        return "dispinterface";
    case DcuTypeKind::Enum:
        return "enum";
    case DcuTypeKind::Set:
        return "set";
    case DcuTypeKind::Subrange:
        return "subrange";
    case DcuTypeKind::Array:
        return "array";
    case DcuTypeKind::DynamicArray:
        return "dynamic array";
    case DcuTypeKind::String:
        return "string";
    case DcuTypeKind::Pointer:
        return "pointer";
    case DcuTypeKind::ProcedureType:
        return "procedure type";
    case DcuTypeKind::MethodType:
        return "method type";
    case DcuTypeKind::ReferenceType:
        return "reference type";
    case DcuTypeKind::Float:
        return "float";
    case DcuTypeKind::Alias:
        return "alias";
    case DcuTypeKind::Generic:
        return "generic";
    case DcuTypeKind::File:
        return "file";
    case DcuTypeKind::Variant:
        return "variant";
    }
    return "";
}

const char* declarationKindText(DcuDeclarationKind kind)
{
    switch (kind) {
    case DcuDeclarationKind::Const:
        return "const";
    case DcuDeclarationKind::TypedConst:
        return "typed const";
    case DcuDeclarationKind::ResourceString:
        return "resourcestring";
    case DcuDeclarationKind::Type:
        return "type";
    case DcuDeclarationKind::Var:
        return "var";
    case DcuDeclarationKind::ThreadVar:
        return "threadvar";
    case DcuDeclarationKind::Procedure:
        return "procedure";
    case DcuDeclarationKind::Function:
        return "function";
    case DcuDeclarationKind::Exports:
        return "exports";
    }
    return "";
}

const char* sourceKindText(DcuSourceKind kind)
{
    switch (kind) {
    case DcuSourceKind::Source:
        return "source";
    case DcuSourceKind::Include:
        return "include";
    case DcuSourceKind::Object:
        return "object";
    case DcuSourceKind::Resource:
        return "resource";
    }
    return "";
}

} // namespace quillon
