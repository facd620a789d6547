// The interface of a compiled unit written as Pascal. Every name comes from
// the unit's records: a type by its first name (an imported type by the name
// it is imported under, with its unit when two used units export it), an
// unnamed type by its structure, members and parameters from the records
// the walk kept for each address, and values as the unit stores them.

#include "units/UnitPascal.h"

#include "units/DcuTags.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/Utf16Text.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace quillon {

namespace {

namespace tag = dcu::tag;
using F = DcuFormat;

// How deep a type's structure is written inline before it gives up: a
// hostile unit may nest unnamed types without end or in a cycle.
constexpr int MaxTypeDepth = 16;

// The bits of a routine's flags word, from Delphi 2005 (measured on the
// samples of 2005 to 12 against their sources and the run-time library's
// declarations).
namespace routine {
constexpr uint64_t ClassMethod = 0x01;
constexpr uint64_t HasSelf = 0x44; // either bit: a method that gets Self
constexpr uint64_t Abstract = 0x20;
constexpr uint64_t Overload = 0x800;
constexpr uint64_t Final = 0x40000;
constexpr uint64_t Inline = 0x2000000;
} // namespace routine

// A property flag: the default array property of its class.
constexpr uint64_t DefaultProperty = 0x20;

// The value a property stores for "no default" and "no index".
constexpr int64_t NoValue = std::numeric_limits<int32_t>::min();

std::string decimal(int64_t v)
{
    return std::to_string(v);
}

bool sameName(std::string_view a, std::string_view b)
{
    return sameAsciiIgnoringCase(a, b);
}

// A character as Delphi writes it: 'c' when printable ASCII, else #N.
std::string charText(int64_t code)
{
    if (code >= 32 && code < 127) {
        if (code == '\'')
            return "''''";
        return std::string("'") + static_cast<char>(code) + "'";
    }
    return "#" + decimal(code);
}

// Text as a Pascal string literal: printable ASCII (and UTF-8 above it) in
// quotes, control characters as #N between them.
std::string quoted(std::string_view text)
{
    if (text.empty())
        return "''";
    std::string out;
    bool open = false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127) {
            if (open) {
                out += '\'';
                open = false;
            }
            out += "#" + std::to_string(c);
            continue;
        }
        if (!open) {
            out += '\'';
            open = true;
        }
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    if (open)
        out += '\'';
    return out;
}

uint32_t readU32(std::string_view b, size_t at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t readU16(std::string_view b, size_t at)
{
    uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// A string constant as the unit stores it: the string's memory block with
// a reference count of -1. Up to 2007: count, length, the bytes, a zero;
// from 2009 the code page and the character size come first.
std::optional<std::string> stringConstant(std::string_view b, bool from2009)
{
    if (from2009) {
        if (b.size() < 12 || readU32(b, 4) != 0xFFFFFFFF)
            return std::nullopt;
        const uint16_t elementSize = readU16(b, 2);
        const uint32_t length = readU32(b, 8);
        if ((elementSize != 1 && elementSize != 2) || uint64_t{length} * elementSize > b.size() - 12)
            return std::nullopt;
        if (elementSize == 2)
            return utf16BytesToUtf8(ByteView(reinterpret_cast<const uint8_t*>(b.data()) + 12, uint64_t{length} * 2));
        return std::string(b.substr(12, length));
    }
    if (b.size() < 8 || readU32(b, 0) != 0xFFFFFFFF)
        return std::nullopt;
    const uint32_t length = readU32(b, 4);
    if (length > b.size() - 8)
        return std::nullopt;
    return std::string(b.substr(8, length));
}

// Text as a Pascal string literal of ASCII only: every other character as
// #N, its UTF-16 code.
std::string quotedAscii(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    bool open = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 32 || c >= 127) {
            if (open)
                out += '\'';
            open = false;
            out += "#" + std::to_string(c);
            continue;
        }
        if (!open)
            out += '\'';
        open = true;
        out += static_cast<char>(c);
        if (c == '\'')
            out += '\'';
    }
    if (open)
        out += '\'';
    return out.empty() ? "''" : out;
}

// A wide string constant (kind 2): the count of UTF-16 units, the units
// and a zero unit.
std::optional<std::string> wideConstant(std::string_view b)
{
    if (b.size() < 6)
        return std::nullopt;
    const uint32_t count = readU32(b, 0);
    if (uint64_t{count} * 2 + 6 != b.size())
        return std::nullopt;
    return utf16BytesToUtf8(ByteView(reinterpret_cast<const uint8_t*>(b.data()) + 4, uint64_t{count} * 2));
}

// The shortest decimal text that reads back as v, Delphi style.
std::string floatText(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char buf[40];
    for (int precision = 15; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*G", precision, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    std::string s = buf;
    // A whole number still reads as a float constant.
    if (s.find_first_of(".EN") == std::string::npos)
        s += ".0";
    return s;
}

// The 80-bit extended value in 10 bytes, as a double.
double extendedValue(std::string_view b)
{
    uint64_t mantissa = 0;
    std::memcpy(&mantissa, b.data(), 8);
    const uint16_t signExp = readU16(b, 8);
    const int exponent = signExp & 0x7FFF;
    const bool negative = (signExp & 0x8000) != 0;
    double v = 0;
    if (exponent == 0x7FFF)
        v = (mantissa << 1) ? std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::infinity();
    else if (exponent != 0 || mantissa != 0)
        v = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return negative ? -v : v;
}

class Writer {
public:
    explicit Writer(const DcuUnit& unit)
        : m_unit(unit),
          m_fmt(unit.identity.format),
          m_stepLimit(64 * (uint64_t{unit.types.size()} + unit.addresses.size()) + 100000)
    {
        indexUnit();
    }

    UnitPascal write()
    {
        UnitPascal out;
        out.unitName = m_unit.name;
        for (const DcuUses& u : m_unit.interfaceUses)
            out.interfaceUses.push_back(u.unit);
        for (const DcuDeclaration& d : m_unit.declarations)
            out.declarations.push_back(declaration(d));
        return out;
    }

private:
    bool from(F f) const { return atLeast(m_fmt, f); }

    const DcuAddressSlot* address(uint32_t a) const
    {
        return a >= 1 && a <= m_unit.addresses.size() ? &m_unit.addresses[a - 1] : nullptr;
    }

    const DcuTypeSlot* type(uint32_t n) const
    {
        return n >= 1 && n <= m_unit.types.size() ? &m_unit.types[n - 1] : nullptr;
    }

    // What the writer looks up by number: the elements of each enumeration
    // and which names more than one used unit exports.
    void indexUnit()
    {
        // An enumeration's elements are the constants of its type that the
        // unit writes right before its name, and that the interface does
        // not list as constants of their own.
        std::unordered_set<uint32_t> declared;
        for (const DcuDeclaration& d : m_unit.declarations)
            declared.insert(d.address);
        for (uint32_t n = 1; n <= m_unit.types.size(); ++n) {
            const DcuTypeSlot& t = m_unit.types[n - 1];
            if (t.tag != tag::Enum || t.importUnit || t.nameAddress == 0)
                continue;
            uint32_t first = t.nameAddress;
            while (first > 1) {
                const DcuAddressSlot& c = m_unit.addresses[first - 2];
                if (c.tag != tag::Const || !c.hasValue || c.type != n)
                    break;
                --first;
            }
            for (uint32_t a = first; a < t.nameAddress; ++a) {
                m_elementSet.insert(a);
                if (!declared.count(a))
                    m_elements[n].push_back(a);
            }
        }
        std::unordered_map<std::string, uint32_t> firstUnit;
        for (const DcuTypeSlot& t : m_unit.types) {
            if (!t.importUnit)
                continue;
            const DcuAddressSlot* n = address(t.nameAddress);
            if (!n)
                continue;
            std::string key;
            for (const char c : n->name)
                key += asciiLower(c);
            const auto [it, added] = firstUnit.emplace(key, t.importUnit);
            if (!added && it->second != t.importUnit)
                m_ambiguous.insert(key);
        }
    }

    // --- types ----------------------------------------------------------

    // The name a type is known by, or nothing when it has none.
    std::optional<std::string> typeName(uint32_t n) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t)
            return std::nullopt;
        const DcuAddressSlot* name = address(t->nameAddress);
        if (!name || name->name.empty() || name->name.front() == ':' || name->name.front() == '.')
            return std::nullopt;
        if (t->importUnit) {
            std::string key;
            for (const char c : name->name)
                key += asciiLower(c);
            if (m_ambiguous.count(key)) {
                if (const DcuAddressSlot* u = address(t->importUnit))
                    return u->name + "." + name->name;
            }
        }
        return name->name;
    }

    bool isVoid(uint32_t n) const
    {
        const DcuTypeSlot* t = type(n);
        return !t || t->tag == tag::Void;
    }

    // A type where it is used: by its name, else by its structure.
    std::string typeRef(uint32_t n, int depth = 0) const
    {
        if (std::optional<std::string> name = typeName(n))
            return *name;
        return structure(n, depth + 1);
    }

    std::string rangeBound(const DcuTypeSlot& t, int64_t v) const
    {
        if (t.tag == tag::CharRange || t.tag == tag::WideCharRange)
            return charText(v);
        if (t.tag == tag::BoolRange)
            return v == 0 ? "False" : v == 1 ? "True" : decimal(v);
        return decimal(v);
    }

    // An ordinal value of type n as Pascal: an element's name, a character,
    // a Boolean, else the number.
    std::string ordinalText(uint32_t n, int64_t v) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t)
            return decimal(v);
        if (t->tag == tag::Enum) {
            const auto it = m_elements.find(n);
            if (it != m_elements.end()) {
                for (const uint32_t a : it->second) {
                    if (address(a)->value == v)
                        return address(a)->name;
                }
            }
            return decimal(v);
        }
        if (t->tag == tag::CharRange || t->tag == tag::WideCharRange || t->tag == tag::BoolRange)
            return rangeBound(*t, v);
        if (t->importUnit) {
            const std::optional<std::string> name = typeName(n);
            if (name && (sameName(*name, "Boolean") || sameName(*name, "ByteBool") || sameName(*name, "WordBool") ||
                         sameName(*name, "LongBool")))
                return v == 0 ? "False" : "True";
            if (name && (sameName(*name, "Char") || sameName(*name, "AnsiChar") || sameName(*name, "WideChar")))
                return charText(v);
        }
        if ((t->tag == tag::IntRange || t->tag == tag::WideRange) && t->base != n) {
            // A subrange of an enumeration or a character type.
            const DcuTypeSlot* base = type(t->base);
            if (base && base != t && (base->tag == tag::Enum || base->tag == tag::CharRange))
                return ordinalText(t->base, v);
        }
        return decimal(v);
    }

    // One more step of writing a structure: false once the unit's budget
    // is spent.
    bool step() const { return ++m_steps <= m_stepLimit; }

    std::string structure(uint32_t n, int depth) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t || depth > MaxTypeDepth || !step())
            return "?";
        switch (t->tag) {
        case tag::Enum: {
            std::string out = "(";
            const auto it = m_elements.find(n);
            if (it != m_elements.end()) {
                for (size_t i = 0; i < it->second.size(); ++i) {
                    const DcuAddressSlot* e = address(it->second[i]);
                    out += (i ? ", " : "") + e->name;
                    // Elements with values of their own.
                    const int64_t expected = i == 0 ? 0 : address(it->second[i - 1])->value + 1;
                    if (e->value != expected)
                        out += " = " + decimal(e->value);
                }
            }
            return out + ")";
        }
        case tag::BoolRange:
        case tag::CharRange:
        case tag::IntRange:
        case tag::WideCharRange:
        case tag::WideRange: {
            const DcuTypeSlot* base = type(t->base);
            if (base && base != t && base->tag == tag::Enum)
                return ordinalText(t->base, t->low) + ".." + ordinalText(t->base, t->high);
            return rangeBound(*t, t->low) + ".." + rangeBound(*t, t->high);
        }
        case tag::Pointer:
            return "^" + typeRef(t->base, depth);
        case tag::DynArray:
            return "array of " + typeRef(t->base, depth);
        case tag::Array: {
            std::string out = "array[";
            uint32_t element = n;
            // array[A, B] of X is stored as array[A] of array[B] of X.
            for (int k = 0; k < MaxTypeDepth; ++k) {
                const DcuTypeSlot* a = type(element);
                if (!a || a->tag != tag::Array || (k > 0 && typeName(element)))
                    break;
                out += (k ? ", " : "") + typeRef(a->index, depth);
                element = a->base;
            }
            return out + "] of " + typeRef(element, depth);
        }
        case tag::Set:
            return "set of " + typeRef(t->base, depth);
        case tag::ShortString:
            return t->size > 1 && t->size != 256 ? "string[" + decimal(t->size - 1) + "]" : "ShortString";
        case tag::AnsiString:
            if (from(F::D2009) && t->codePage != 0 && t->codePage != 0xFFFF)
                return "AnsiString(" + decimal(t->codePage) + ")";
            return "AnsiString";
        case tag::WideString:
            return "WideString";
        case tag::UnicodeString:
            return "UnicodeString";
        case tag::Float:
            return floatName(t->flags);
        case tag::File:
            return t->base ? "file of " + typeRef(t->base, depth) : "file";
        case tag::Text:
            return "Text";
        case tag::Variant:
            return "Variant";
        case tag::ClassOf:
            return "class of " + typeRef(t->base, depth);
        case tag::ProcType:
            return procedureType(*t, depth);
        case tag::Record:
            return recordBody(n, depth);
        case tag::Void:
            return "";
        default:
            return "?";
        }
    }

    static std::string floatName(uint64_t kind)
    {
        switch (kind & 0x7F) {
        case 0:
            return "Single";
        case 1:
            return "Double";
        case 2:
            return "Extended";
        case 3:
            return "Comp";
        case 4:
            return "Currency";
        default:
            return "Real";
        }
    }

    // --- routines and parameters ----------------------------------------

    struct Signature {
        std::vector<PascalParameter> parameters;
        std::optional<std::string> result;
        std::string callingConvention = "register";
        bool classMethod = false; // Self is the class, not an instance
        bool hasSelf = false;
    };

    static std::string conventionName(uint8_t t)
    {
        switch (t) {
        case 0x81:
            return "cdecl";
        case 0x82:
            return "pascal";
        case 0x83:
            return "stdcall";
        case 0x84:
            return "safecall";
        default:
            return "register";
        }
    }

    // The parameters among a routine's or procedure type's list: value and
    // reference parameters without those the compiler adds (Self, the
    // hidden "." ones, the result).
    Signature signature(const std::vector<uint32_t>& list, uint32_t result, uint8_t convention, int depth) const
    {
        Signature s;
        s.callingConvention = conventionName(convention);
        if (!isVoid(result))
            s.result = typeRef(result, depth);
        for (size_t i = 0; i < list.size(); ++i) {
            const DcuAddressSlot* p = address(list[i]);
            if (!p || (p->tag != tag::ValueParam && p->tag != tag::VarParam))
                continue;
            if (p->name == "Self") {
                s.hasSelf = true;
                const DcuTypeSlot* t = type(p->type);
                s.classMethod = t && t->tag == tag::ClassOf;
                continue;
            }
            if (p->name.empty() || p->name.front() == '.')
                continue;
            PascalParameter out;
            out.name = p->name;
            const bool isConst = (p->flags & 7) == 1;
            if (p->tag == tag::VarParam)
                out.modifier = isConst ? "constref" : (p->flags & 0x80) ? "out" : "var";
            else if (isConst)
                out.modifier = p->ref ? "constref" : "const";
            const DcuTypeSlot* t = type(p->type);
            if (!t || t->tag == tag::Void)
                out.type.clear(); // untyped
            else if (!typeName(p->type) && t->tag == tag::Array)
                out.type = "array of " + typeRef(t->base, depth); // an open array
            else
                out.type = typeRef(p->type, depth);
            // A default value is a constant record of the parameter's name
            // right after it.
            if (i + 1 < list.size()) {
                const DcuAddressSlot* d = address(list[i + 1]);
                if (d && d->tag == tag::Const && d->name == p->name) {
                    out.defaultValue = constantText(*d);
                    ++i;
                }
            }
            s.parameters.push_back(std::move(out));
        }
        return s;
    }

    static std::string parameterText(const PascalParameter& p)
    {
        std::string out;
        if (p.modifier) {
            if (*p.modifier == "constref")
                out = "const [Ref] ";
            else
                out = *p.modifier + " ";
        }
        out += p.name;
        if (!p.type.empty())
            out += ": " + p.type;
        if (p.defaultValue)
            out += " = " + *p.defaultValue;
        return out;
    }

    // "(A: Integer; var B: string)", parameters of the same type and
    // modifier written together as Delphi's own sources do is left out on
    // purpose: each parameter keeps its own declaration.
    static std::string parameterList(const std::vector<PascalParameter>& params)
    {
        if (params.empty())
            return "";
        std::string out = "(";
        for (size_t i = 0; i < params.size(); ++i)
            out += (i ? "; " : "") + parameterText(params[i]);
        return out + ")";
    }

    std::string procedureType(const DcuTypeSlot& t, int depth) const
    {
        const Signature s = signature(t.members, t.base, t.callingConvention, depth);
        std::string out = s.result ? "function" : "procedure";
        out += parameterList(s.parameters);
        if (s.result)
            out += ": " + *s.result;
        if (t.flags & 0x10)
            out += " of object";
        if (s.callingConvention != "register")
            out += "; " + s.callingConvention;
        return out;
    }

    // --- constants ------------------------------------------------------

    // A string constant as a Pascal literal: wide (kind 2) or as a
    // string's memory. Up to 2007 the text is turned into UTF-8 from the
    // ANSI code page afterwards, so a wide one's other characters are
    // written as #N.
    std::optional<std::string> storedText(const DcuAddressSlot& c) const
    {
        if (c.hasValue)
            return std::nullopt;
        if (c.constKind == 2) {
            if (std::optional<std::string> text = wideConstant(c.bytes))
                return from(F::D2009) ? quoted(*text) : quotedAscii(*text);
        }
        if (std::optional<std::string> text = stringConstant(c.bytes, from(F::D2009)))
            return quoted(*text);
        return std::nullopt;
    }

    // A resourcestring's text: the constant the unit keeps right after it.
    std::optional<std::string> resourceText(uint32_t a) const
    {
        const DcuAddressSlot* text = address(a + 1);
        if (!text || text->tag != tag::Const)
            return std::nullopt;
        return storedText(*text);
    }

    std::string constantText(const DcuAddressSlot& c) const
    {
        if (c.hasValue)
            return ordinalText(c.type, c.value);
        if (c.bytes.empty())
            return "nil";
        const std::string_view b = c.bytes;
        const DcuTypeSlot* t = type(c.type);
        const std::optional<std::string> name = typeName(c.type);
        const bool isFloat =
            (t && t->tag == tag::Float) ||
            (name && (sameName(*name, "Extended") || sameName(*name, "Double") || sameName(*name, "Single") ||
                      sameName(*name, "Real") || sameName(*name, "Currency") || sameName(*name, "Comp")));
        if (isFloat) {
            if (b.size() == 10)
                return floatText(extendedValue(b));
            if (b.size() == 8 && name && sameName(*name, "Currency")) {
                int64_t v = 0;
                std::memcpy(&v, b.data(), 8);
                return floatText(static_cast<double>(v) / 10000.0);
            }
            if (b.size() == 8 && !(name && sameName(*name, "Comp"))) {
                double v = 0;
                std::memcpy(&v, b.data(), 8);
                return floatText(v);
            }
            if (b.size() == 4) {
                float v = 0;
                std::memcpy(&v, b.data(), 4);
                return floatText(v);
            }
        }
        if (std::optional<std::string> text = storedText(c))
            return *text;
        if (t && t->tag == tag::Set)
            return setText(c.type, b);
        if (b.size() == 8) {
            int64_t v = 0;
            std::memcpy(&v, b.data(), 8);
            return decimal(v);
        }
        std::string hex;
        for (const char ch : b)
            hex += hexText(static_cast<unsigned char>(ch), 2);
        return "(* " + std::to_string(b.size()) + " bytes: " + hex + " *)";
    }

    // An imported ordinal or float type's size and sign by its name, as
    // System declares it; 0 for any other.
    struct Scalar {
        int size = 0;
        bool isSigned = false;
        bool isFloat = false;
    };

    Scalar importedScalar(const std::string& name) const
    {
        const bool wide = from(F::D2009);
        // Extended is a Double on every platform but Win32 that the samples
        // show; NativeInt is as wide as a pointer.
        const bool is64 = m_unit.identity.platform != DcuPlatform::Win32 && from(F::XE2);
        const bool wideNative = is64Bit(m_unit.identity.platform);
        static const struct {
            const char* name;
            int size;
            bool isSigned;
            bool isFloat;
        } table[] = {
            {"Integer", 4, true, false},   {"Longint", 4, true, false},   {"Cardinal", 4, false, false},
            {"LongWord", 4, false, false}, {"Byte", 1, false, false},     {"ShortInt", 1, true, false},
            {"Word", 2, false, false},     {"SmallInt", 2, true, false},  {"Int64", 8, true, false},
            {"UInt64", 8, false, false},   {"Boolean", 1, false, false},  {"ByteBool", 1, false, false},
            {"WordBool", 2, false, false}, {"LongBool", 4, false, false}, {"AnsiChar", 1, false, false},
            {"WideChar", 2, false, false}, {"Single", 4, true, true},     {"Double", 8, true, true},
            {"Real", 8, true, true},       {"Currency", 8, true, true},   {"Comp", 8, true, true},
        };
        for (const auto& e : table) {
            if (sameName(name, e.name))
                return {e.size, e.isSigned, e.isFloat};
        }
        if (sameName(name, "Char"))
            return {wide ? 2 : 1, false, false};
        if (sameName(name, "Extended"))
            return {is64 ? 8 : 10, true, true};
        if (sameName(name, "NativeInt"))
            return {wideNative ? 8 : 4, true, false};
        if (sameName(name, "NativeUInt"))
            return {wideNative ? 8 : 4, false, false};
        return {};
    }

    static int64_t littleEndian(std::string_view b, int size, bool isSigned)
    {
        uint64_t v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(b[static_cast<size_t>(i)]);
        if (isSigned && size < 8 && (v >> (size * 8 - 1)) & 1)
            v |= ~uint64_t{0} << (size * 8);
        return static_cast<int64_t>(v);
    }

    static std::string floatOfSize(std::string_view b, int size)
    {
        if (size == 10)
            return floatText(extendedValue(b));
        if (size == 8) {
            double v = 0;
            std::memcpy(&v, b.data(), 8);
            return floatText(v);
        }
        float v = 0;
        std::memcpy(&v, b.data(), 4);
        return floatText(v);
    }

    // A typed constant's value from the bytes the unit keeps of it (see
    // valueOf for what is decoded).
    std::optional<std::string> typedConstantValue(const DcuAddressSlot& c) const
    {
        return valueOf(c.type, c.bytes, 0, c.value);
    }

    // --- values the linker fills in ---------------------------------------

    // What a pointer-sized value of a type is, to write it.
    enum class Reference : uint8_t { None, String, AnsiChars, WideChars, Pointer, Procedure, ClassRef, Object };

    Reference referenceKind(uint32_t n) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t)
            return Reference::None;
        const auto charsOf = [&](uint32_t element) {
            const DcuTypeSlot* e = type(element);
            const std::optional<std::string> name = typeName(element);
            if ((e && e->tag == tag::WideCharRange) || (name && sameName(*name, "WideChar")) ||
                (name && sameName(*name, "Char") && from(F::D2009)))
                return Reference::WideChars;
            if ((e && e->tag == tag::CharRange) || (name && (sameName(*name, "AnsiChar") || sameName(*name, "Char"))))
                return Reference::AnsiChars;
            return Reference::Pointer;
        };
        if (t->importUnit) {
            const std::optional<std::string> name = typeName(n);
            if (!name)
                return Reference::None;
            static const struct {
                const char* name;
                Reference kind;
            } table[] = {
                {"string", Reference::String},        {"AnsiString", Reference::String},
                {"UnicodeString", Reference::String}, {"UTF8String", Reference::String},
                {"RawByteString", Reference::String}, {"PAnsiChar", Reference::AnsiChars},
                {"PWideChar", Reference::WideChars},  {"Pointer", Reference::Pointer},
                {"TClass", Reference::ClassRef},      {"TObject", Reference::Object},
                {"IInterface", Reference::Object},    {"IUnknown", Reference::Object},
            };
            for (const auto& e : table) {
                if (sameName(*name, e.name))
                    return e.kind;
            }
            if (sameName(*name, "PChar"))
                return from(F::D2009) ? Reference::WideChars : Reference::AnsiChars;
            return Reference::None;
        }
        switch (t->tag) {
        case tag::AnsiString:
        case tag::UnicodeString:
            return Reference::String;
        case tag::Pointer:
            return charsOf(t->base);
        case tag::ClassOf:
            return Reference::ClassRef;
        case tag::ProcType:
            // A method pointer is two pointers: not one address.
            return (t->flags & 0x10) ? Reference::None : Reference::Procedure;
        case tag::Class:
        case tag::Interface:
            return Reference::Object;
        default:
            return Reference::None;
        }
    }

    size_t pointerSize() const { return is64Bit(m_unit.identity.platform) ? 8 : 4; }

    // The fixup kind that marks where a declaration's memory starts in the
    // block; the next kind marks where one ends. Measured on units of
    // Delphi 3, 2009, 2010, XE2 and 12, where code finds its string
    // literals at the memory of the routine the marker names.
    int memoryMarker() const
    {
        if (from(F::D2010))
            return 0;
        if (from(F::D2006))
            return 0x0C;
        if (from(F::D7))
            return 6;
        if (from(F::D3))
            return 5;
        return 3;
    }

    void indexFixups() const
    {
        if (m_fixupsIndexed)
            return;
        m_fixupsIndexed = true;
        const int marker = memoryMarker();
        for (const DcuFixup& f : m_unit.fixups) {
            if (f.kind == marker || f.kind == marker + 1)
                m_memoryStart.emplace(f.target, f.offset);
            else
                m_fixupAt.emplace(f.offset, f.target);
        }
    }

    // A pointer-sized value at offset at of the block: the address a fixup
    // puts there and what the block holds there, which is added to it; or
    // nil when there is no fixup and the value is 0.
    struct Pointee {
        uint32_t target = 0; // 0: nil
        uint64_t addend = 0;
    };

    std::optional<Pointee> pointeeAt(std::string_view b, int64_t at) const
    {
        const size_t size = pointerSize();
        if (b.size() < size)
            return std::nullopt;
        const auto value = static_cast<uint64_t>(littleEndian(b, static_cast<int>(size), false));
        indexFixups();
        const auto it = at >= 0 ? m_fixupAt.find(static_cast<uint32_t>(at)) : m_fixupAt.end();
        if (it == m_fixupAt.end()) {
            if (value == 0)
                return Pointee{};
            return std::nullopt;
        }
        if (value > 0xFFFFFFFF)
            return std::nullopt;
        return Pointee{it->second, value};
    }

    // Where the memory of the declaration at address a starts in the block.
    std::optional<uint64_t> memoryOf(uint32_t a) const
    {
        indexFixups();
        const auto it = m_memoryStart.find(a);
        if (it == m_memoryStart.end())
            return std::nullopt;
        return it->second;
    }

    // A string literal at p: its memory's header lies just before the
    // characters (reference count -1 and the length; from 2009 the code
    // page and the character size before them).
    std::optional<std::string> stringAt(const Pointee& p) const
    {
        const std::optional<uint64_t> start = memoryOf(p.target);
        const std::string_view block = m_unit.dataBlock;
        const uint64_t header = from(F::D2009) ? 12 : 8;
        if (!start || *start + p.addend < header || *start + p.addend > block.size())
            return std::nullopt;
        const uint64_t chars = *start + p.addend;
        if (readU32(block, chars - 8) != 0xFFFFFFFF)
            return std::nullopt;
        const uint64_t length = readU32(block, chars - 4);
        const uint64_t elementSize = from(F::D2009) ? readU16(block, chars - 10) : 1;
        if ((elementSize != 1 && elementSize != 2) || length * elementSize > block.size() - chars)
            return std::nullopt;
        const std::string_view text = block.substr(chars, length * elementSize);
        if (elementSize == 2)
            return utf16BytesToUtf8(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        if (from(F::D2009) && readU16(block, chars - 12) != 65001 && !isAscii(text))
            return fromAnsi(text).toStdString();
        return std::string(text);
    }

    // The zero-terminated characters at p (a PAnsiChar or PWideChar).
    std::optional<std::string> charsAt(const Pointee& p, bool wide) const
    {
        const std::optional<uint64_t> start = memoryOf(p.target);
        const std::string_view block = m_unit.dataBlock;
        if (!start || *start + p.addend >= block.size())
            return std::nullopt;
        const std::string_view rest = block.substr(*start + p.addend);
        if (!wide)
            return std::string(rest.substr(0, std::min(rest.find('\0'), rest.size())));
        size_t length = 0;
        while (length + 1 < rest.size() && (rest[length] != 0 || rest[length + 1] != 0))
            length += 2;
        return utf16BytesToUtf8(ByteView(reinterpret_cast<const uint8_t*>(rest.data()), length));
    }

    std::optional<std::string> referenceValue(Reference kind, std::string_view b, int64_t at) const
    {
        const std::optional<Pointee> p = pointeeAt(b, at);
        if (!p)
            return std::nullopt;
        if (p->target == 0)
            return kind == Reference::String ? "''" : "nil";
        switch (kind) {
        case Reference::String:
            if (std::optional<std::string> text = stringAt(*p))
                return quoted(*text);
            return std::nullopt;
        case Reference::AnsiChars:
        case Reference::WideChars:
            if (std::optional<std::string> text = charsAt(*p, kind == Reference::WideChars))
                return quoted(*text);
            return std::nullopt;
        case Reference::Pointer:
        case Reference::Procedure:
        case Reference::ClassRef: {
            // The address of a declaration by its name; a class's table is
            // named after the class with a leading '.'.
            const DcuAddressSlot* s = address(p->target);
            if (p->addend != 0 || !s)
                return std::nullopt;
            std::string name = s->name;
            if (!name.empty() && name.front() == '.')
                name.erase(0, 1);
            if (name.empty() || name.find_first_of(".:{$@") != std::string::npos)
                return std::nullopt;
            return kind == Reference::Pointer ? "@" + name : name;
        }
        default:
            return std::nullopt;
        }
    }

    // The bytes a value of type n takes: an imported scalar's size, or the
    // size the unit gives a type it defines; 0 if unknown.
    size_t valueSize(uint32_t n) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t)
            return 0;
        if (referenceKind(n) != Reference::None)
            return pointerSize();
        if (t->importUnit) {
            const std::optional<std::string> name = typeName(n);
            return name ? static_cast<size_t>(importedScalar(*name).size) : 0;
        }
        return t->size > 0 ? static_cast<size_t>(t->size) : 0;
    }

    // A value of type n from its bytes, as a typed constant is written:
    // ordinals, floats and sets as constants, an array of one-byte
    // characters as its text, other arrays as (a, b, ...) and records as
    // (Field: value; ...). Nothing for a value the unit sets by a fixup
    // (strings, pointers, classes) or whose layout is not known.
    // at is where b starts in the block (for the fixups), -1 if unknown.
    std::optional<std::string> valueOf(uint32_t n, std::string_view b, int depth, int64_t at) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t || b.empty() || depth > MaxTypeDepth || !step())
            return std::nullopt;
        if (const Reference kind = referenceKind(n); kind != Reference::None)
            return referenceValue(kind, b, at);
        if (t->importUnit) {
            const std::optional<std::string> name = typeName(n);
            const Scalar s = name ? importedScalar(*name) : Scalar{};
            if (s.size == 0 || b.size() < size_t(s.size))
                return std::nullopt;
            if (s.isFloat)
                return sameName(*name, "Currency") ? floatText(static_cast<double>(littleEndian(b, 8, true)) / 10000.0)
                                                   : floatOfSize(b, s.size);
            return ordinalText(n, littleEndian(b, s.size, s.isSigned));
        }
        const auto size = static_cast<size_t>(t->size);
        if (size == 0 || b.size() < size)
            return std::nullopt;
        switch (t->tag) {
        case tag::Enum:
        case tag::BoolRange:
        case tag::CharRange:
        case tag::IntRange:
        case tag::WideCharRange:
        case tag::WideRange:
            if (size > 8)
                return std::nullopt;
            return ordinalText(n, littleEndian(b, static_cast<int>(size), t->low < 0));
        case tag::Float:
            return size == 4 || size == 8 || size == 10 ? std::optional(floatOfSize(b, static_cast<int>(size)))
                                                        : std::nullopt;
        case tag::Set:
            return setText(n, b.substr(0, size));
        case tag::Array: {
            // An array of one-byte characters is written as its text.
            const std::optional<std::string> element = typeName(t->base);
            if (element && (sameName(*element, "AnsiChar") || (sameName(*element, "Char") && !from(F::D2009)))) {
                const std::string_view text = b.substr(0, size);
                return quoted(text.substr(0, std::min(text.find('\0'), text.size())));
            }
            // And, from 2009, one of UTF-16 characters up to its first zero
            // character (before 2009 the text is taken as ANSI throughout).
            if (element && from(F::D2009) && (sameName(*element, "WideChar") || sameName(*element, "Char"))) {
                size_t length = 0;
                while (length + 1 < size && (b[length] != 0 || b[length + 1] != 0))
                    length += 2;
                return quoted(utf16BytesToUtf8(ByteView(reinterpret_cast<const uint8_t*>(b.data()), length)));
            }
            const size_t each = valueSize(t->base);
            if (each == 0 || size % each != 0)
                return std::nullopt;
            std::string out = "(";
            for (size_t offset = 0; offset < size; offset += each) {
                const std::optional<std::string> v =
                    valueOf(t->base, b.substr(offset, each), depth + 1, at < 0 ? -1 : at + int64_t(offset));
                if (!v)
                    return std::nullopt;
                out += (offset ? ", " : "") + *v;
            }
            return out + ")";
        }
        case tag::Record: {
            // Fields at their offsets; a variant part's fields share bytes
            // and its labels are not kept, so such a record is not written.
            std::vector<uint32_t> fields;
            for (const uint32_t a : t->members) {
                const DcuAddressSlot* f = address(a);
                if (f && f->tag == tag::Field && !f->name.empty())
                    fields.push_back(a);
            }
            if (fields.empty() || variantBase(fields))
                return std::nullopt;
            std::string out = "(";
            for (size_t i = 0; i < fields.size(); ++i) {
                const DcuAddressSlot* f = address(fields[i]);
                const size_t each = valueSize(f->type);
                if (each == 0 || f->value < 0 || static_cast<size_t>(f->value) + each > size)
                    return std::nullopt;
                const std::optional<std::string> v = valueOf(f->type, b.substr(static_cast<size_t>(f->value), each),
                                                             depth + 1, at < 0 ? -1 : at + f->value);
                if (!v)
                    return std::nullopt;
                out += (i ? "; " : "") + f->name + ": " + *v;
            }
            return out + ")";
        }
        default:
            return std::nullopt;
        }
    }

    std::string setText(uint32_t setType, std::string_view b) const
    {
        const DcuTypeSlot* s = type(setType);
        const uint32_t element = s ? s->base : 0;
        const DcuTypeSlot* e = type(element);
        // The stored bytes start at the byte that holds the lowest element.
        const int64_t first = e ? (e->low >= 0 ? e->low / 8 * 8 : 0) : 0;
        std::string out = "[";
        bool any = false;
        for (size_t i = 0; i < b.size() * 8; ++i) {
            if (!(static_cast<unsigned char>(b[i / 8]) & (1u << (i % 8))))
                continue;
            out += (any ? ", " : "") + ordinalText(element, first + static_cast<int64_t>(i));
            any = true;
        }
        return out + "]";
    }

    // --- members --------------------------------------------------------

    std::string visibility(const DcuAddressSlot& m) const
    {
        // From Delphi 8 the second flags word keeps it: rotated right by
        // one it gives the section in bits 1 to 3 and "strict" in bit 4
        // (bit 0 is the class method's).
        uint64_t x = 0;
        if (from(F::D8))
            x = ((m.flags1 & ~uint64_t{0x10}) << 1) | ((m.flags1 & 0x10) >> 4);
        else
            x = m.flags;
        const bool strict = from(F::D8) && (x & 0x10);
        switch (x & 0x0E) {
        case 0x00:
            return strict ? "strict private" : "private";
        case 0x02:
            return "public";
        case 0x04:
            return strict ? "strict protected" : "protected";
        default:
            return "published";
        }
    }

    bool classMember(const DcuAddressSlot& m) const { return from(F::D8) && (m.flags1 & 0x10) != 0; }

    std::string methodDirectives(const DcuAddressSlot& m, bool inInterface) const
    {
        if (inInterface)
            return "";
        const uint64_t kind = m.flags & 0xE0;
        if ((kind & 0xC0) == 0xC0) {
            const int64_t number = m.value < 0 ? (m.value & 0xFFFF) : m.value;
            return " message $" + hexText(static_cast<uint64_t>(number), 4) + ";";
        }
        if (kind & 0x20)
            return " override;";
        if (kind & 0x80)
            return " dynamic;";
        if (kind & 0x40)
            return " virtual;";
        return "";
    }

    // "[Name(arguments)]" for each attribute the unit keeps on address a,
    // "" when it has none. Delphi lets FooAttribute be written Foo.
    std::string attributeText(uint32_t a) const
    {
        const auto it = m_unit.attributes.find(a);
        if (it == m_unit.attributes.end())
            return "";
        std::string out;
        for (const DcuAttribute& attribute : it->second) {
            if (!step())
                break;
            std::string name = typeRef(attribute.type);
            constexpr std::string_view suffix = "Attribute";
            if (name.size() > suffix.size() && name.ends_with(suffix))
                name.resize(name.size() - suffix.size());
            out += "[" + name;
            for (size_t i = 0; i < attribute.arguments.size(); ++i) {
                const DcuAttributeArgument& arg = attribute.arguments[i];
                out += i ? ", " : "(";
                if (arg.isConstant) {
                    DcuAddressSlot c;
                    c.tag = tag::Const;
                    c.type = arg.type;
                    c.constKind = arg.constKind;
                    c.hasValue = arg.hasValue;
                    c.value = arg.value;
                    c.bytes = arg.bytes;
                    out += constantText(c);
                } else {
                    const DcuAddressSlot* r = address(arg.reference);
                    out += r && !r->name.empty() ? r->name : "?";
                }
            }
            out += attribute.arguments.empty() ? "]" : ")]";
        }
        return out;
    }

    // The hint directives on address a: from the extra information (Delphi
    // 7 on), or for a declaration of Delphi 6 from bits 9 to 11 of its own
    // flags word.
    DcuHints hints(uint32_t a, bool topLevel = false) const
    {
        if (const auto it = m_unit.hints.find(a); it != m_unit.hints.end())
            return it->second;
        DcuHints h;
        if (topLevel && m_fmt == F::D6) {
            if (const DcuAddressSlot* s = address(a))
                h.bits = static_cast<uint8_t>((s->flags >> 9) & 7);
        }
        return h;
    }

    // "deprecated 'Use Y'", "platform"... separated by sep; "" for none.
    std::string hintWords(const DcuHints& h, std::string_view sep) const
    {
        std::string out;
        const auto add = [&](const std::string& word) { out += (out.empty() ? "" : std::string(sep)) + word; };
        if (h.bits & dcu_hint::Deprecated)
            add(h.message.empty() ? "deprecated" : "deprecated " + quoted(h.message));
        if (h.bits & dcu_hint::Platform)
            add("platform");
        if (h.bits & dcu_hint::Library)
            add("library");
        if (h.bits & dcu_hint::Experimental)
            add("experimental");
        return out;
    }

    // Adds the hints to a declaration's text: a routine's as directives
    // after it ("; deprecated;"), anything else's before its last ';'
    // ("X: Integer platform;", "end deprecated;").
    void addHints(std::string& text, const DcuHints& h, bool routine) const
    {
        if (!h.bits)
            return;
        if (routine) {
            text += " " + hintWords(h, "; ") + ";";
            return;
        }
        const size_t semicolon = text.rfind(';');
        if (semicolon != std::string::npos)
            text.insert(semicolon, " " + hintWords(h, " "));
    }

    // --- generics ----------------------------------------------------------

    // A generic parameter as declared: its name and the types it is
    // constrained to ("T: IComparable").
    std::string genericParameter(const std::string& name, uint32_t n) const
    {
        std::string out = name;
        const DcuTypeSlot* t = type(n);
        if (!t || t->tag != tag::GenericArg)
            return out;
        for (size_t i = 0; i < t->interfaces.size(); ++i)
            out += (i ? ", " : ": ") + typeRef(t->interfaces[i]);
        return out;
    }

    // "<T, U>" or "<T: IFoo; U>", "" for none; separated by ';' once one of
    // them has constraints, as Delphi needs.
    static std::string genericList(const std::vector<std::string>& params)
    {
        if (params.empty())
            return "";
        const bool constrained =
            std::any_of(params.begin(), params.end(), [](const std::string& p) { return p.find(':') != p.npos; });
        std::string out = "<";
        for (size_t i = 0; i < params.size(); ++i)
            out += (i ? (constrained ? "; " : ", ") : "") + params[i];
        return out + ">";
    }

    // A generic type's parameters, when the type has them as its own
    // (generic parameter types; an instance's arguments are other types).
    std::string typeParameters(uint32_t n) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t || t->genericParams.empty())
            return "";
        std::vector<std::string> params;
        for (const uint32_t p : t->genericParams) {
            const DcuTypeSlot* g = type(p);
            const std::optional<std::string> name = typeName(p);
            if (!g || g->tag != tag::GenericArg || !name)
                return "";
            params.push_back(genericParameter(*name, p));
        }
        return genericList(params);
    }

    // A generic routine's type parameters, from the names it keeps.
    std::string routineParameters(const DcuAddressSlot* proc) const
    {
        if (!proc)
            return "";
        std::vector<std::string> params;
        for (const uint32_t a : proc->genericParams) {
            const DcuAddressSlot* n = address(a);
            if (!n || n->name.empty())
                return "";
            params.push_back(genericParameter(n->name, n->type));
        }
        return genericList(params);
    }

    // A declared name without the compiler's count of type parameters:
    // "TList`1" is TList.
    static std::string withoutArity(const std::string& name)
    {
        const size_t tick = name.find('`');
        return tick == std::string::npos ? name : name.substr(0, tick);
    }

    // A routine's flags word where its bits are known, in the layout of
    // 2005 on; of Delphi 4 to 7 only overload is known ($1000 then).
    uint64_t routineWord(const DcuAddressSlot* proc) const
    {
        if (!proc || proc->tag != tag::Proc)
            return 0;
        if (from(F::D2005))
            return proc->routineFlags;
        if (from(F::D4))
            return (proc->routineFlags & 0x1000) ? routine::Overload : 0;
        return 0;
    }

    // The directives a method's or routine's flags word keeps, after the
    // binding (virtual, override...): "abstract", "final", "static",
    // "overload" and "inline", in the order Delphi's own sources use.
    static std::string routineDirectives(uint64_t word, bool isStatic, bool overloaded)
    {
        std::string out;
        if (word & routine::Abstract)
            out += " abstract;";
        if (word & routine::Final)
            out += " final;";
        if (isStatic)
            out += " static;";
        if (overloaded || (word & routine::Overload))
            out += " overload;";
        if (word & routine::Inline)
            out += " inline;";
        return out;
    }

    PascalMember member(uint32_t a, const DcuTypeSlot& owner, int depth, bool overloaded = false) const
    {
        const DcuAddressSlot& m = *address(a);
        PascalMember out;
        out.name = m.name;
        const bool inInterface = owner.tag == tag::Interface;
        out.visibility = inInterface ? "public" : visibility(m);
        switch (m.tag) {
        case tag::Field:
        case tag::ClassVar:
        case tag::Var: {
            out.kind = m.tag == tag::ClassVar ? "class var" : "field";
            out.text = (m.tag == tag::ClassVar ? "class var " : "") + m.name + ": " + typeRef(m.type, depth) + ";";
            if (inInterface && owner.flags & 0x04) {
                // A dispinterface's property, laid out as a member.
                out.kind = "property";
                out.text = "property " + m.name + ": " + typeRef(m.type, depth) + " dispid " + decimal(m.value) + ";";
            } else {
                addHints(out.text, hints(a), false);
            }
            return out;
        }
        case tag::Method:
        case tag::Constructor:
        case tag::Destructor: {
            Signature s;
            uint64_t word = 0;
            if (inInterface) {
                // The address is the procedure type with the parameters.
                const DcuTypeSlot* p = type(m.target);
                if (p)
                    s = signature(p->members, p->base, p->callingConvention, depth);
            } else if (const DcuAddressSlot* p = address(m.target)) {
                s = signature(p->members, p->type, p->callingConvention, depth);
                word = routineWord(p);
            }
            // A static class method gets neither Self nor the class.
            const bool isStatic = m.tag == tag::Method && (word & routine::ClassMethod) && !(word & routine::HasSelf);
            const bool isClass = isStatic || s.classMethod || (!inInterface && s.hasSelf == false && classMember(m));
            std::string head;
            if (m.tag == tag::Constructor) {
                out.kind = "constructor";
                head = "constructor";
                s.result.reset();
            } else if (m.tag == tag::Destructor) {
                out.kind = "destructor";
                head = "destructor";
            } else {
                out.kind = isClass || classMember(m) ? "class method" : "method";
                head = s.result ? "function" : "procedure";
                if (out.kind == "class method")
                    head = "class " + head;
            }
            out.text = head + " " + m.name + (inInterface ? "" : routineParameters(address(m.target))) +
                       parameterList(s.parameters);
            if (s.result)
                out.text += ": " + *s.result;
            out.text += ";";
            if (s.callingConvention != "register")
                out.text += " " + s.callingConvention + ";";
            out.text += methodDirectives(m, inInterface);
            out.text += routineDirectives(word, isStatic, overloaded);
            if (inInterface && owner.flags & 0x04)
                out.text += " dispid " + decimal(m.value) + ";";
            // The hints may be kept on the member or on its procedure.
            DcuHints h = hints(a);
            if (!h.bits && !inInterface)
                h = hints(m.target);
            addHints(out.text, h, true);
            out.parameters = std::move(s.parameters);
            out.result = std::move(s.result);
            return out;
        }
        case tag::Property:
            out.kind = "property";
            out.text = propertyText(m, depth);
            return out;
        default:
            return out;
        }
    }

    PascalMember memberWithAttributes(uint32_t a, const DcuTypeSlot& owner, int depth, bool overloaded = false) const
    {
        PascalMember m = member(a, owner, depth, overloaded);
        if (const std::string attributes = attributeText(a); !attributes.empty())
            m.text = attributes + " " + m.text;
        return m;
    }

    // A property's accessor by its member name: a method's accessor may be
    // its procedure record, named "TClass.Method".
    std::string accessorName(uint32_t a) const
    {
        const DcuAddressSlot* s = address(a);
        if (!s || s->name.empty())
            return "";
        if (s->tag == tag::Proc) {
            const size_t dot = s->name.rfind('.');
            if (dot != std::string::npos)
                return s->name.substr(dot + 1);
        }
        return s->name;
    }

    std::string propertyText(const DcuAddressSlot& p, int depth) const
    {
        std::string out = "property " + p.name;
        bool isArray = false;
        // A property redeclared to change its visibility has no type.
        if (p.type) {
            // An array property's type is the signature of its reader: the
            // parameters in brackets, then the result (an index specifier
            // adds the index as the last parameter).
            uint32_t valueType = p.type;
            const DcuTypeSlot* t = type(p.type);
            if (t && t->tag == tag::ProcType && !typeName(p.type)) {
                isArray = true;
                std::vector<PascalParameter> params = signature(t->members, t->base, 0, depth).parameters;
                if (p.value != NoValue && !params.empty())
                    params.pop_back();
                out += "[";
                for (size_t i = 0; i < params.size(); ++i)
                    out += (i ? "; " : "") + parameterText(params[i]);
                out += "]";
                valueType = t->base;
            }
            out += ": " + typeRef(valueType, depth);
        }
        if (p.value != NoValue)
            out += " index " + decimal(p.value);
        if (const std::string r = accessorName(p.read); !r.empty())
            out += " read " + r;
        if (const std::string w = accessorName(p.write); !w.empty())
            out += " write " + w;
        if (const std::string s = accessorName(p.stored); !s.empty())
            out += " stored " + s;
        if (p.defaultValue != NoValue && p.type)
            out += " default " + ordinalText(p.type, p.defaultValue);
        out += ";";
        if (isArray && (p.flags & DefaultProperty))
            out += " default;";
        return out;
    }

    // The members of a class, record, object or interface, with their
    // visibility sections (none in an interface).
    std::string memberSections(const DcuTypeSlot& t, std::vector<PascalMember>* members, int depth, bool sections,
                               const std::vector<uint32_t>* list = nullptr) const
    {
        std::string out;
        std::string current;
        // Methods declared more than once by one name are overloads.
        std::unordered_map<std::string, int> methodNames;
        for (const uint32_t a : t.members) {
            const DcuAddressSlot* s = address(a);
            if (s && (s->tag == tag::Method || s->tag == tag::Constructor))
                ++methodNames[s->name];
        }
        // Nested types and constants go in "type" and "const" blocks of
        // their section; fields after such a block need "var".
        enum class Block : uint8_t { None, Type, Const, Var } block = Block::None;
        const bool nests = t.tag != tag::Interface;
        for (const uint32_t a : list ? *list : t.members) {
            const DcuAddressSlot* s = address(a);
            if (!s || s->name.empty() || s->name.front() == '.' || !step())
                continue;
            const bool nested = nests && (s->tag == tag::TypeName || s->tag == tag::Const);
            if (!nested && s->tag != tag::Field && s->tag != tag::ClassVar && s->tag != tag::Var &&
                s->tag != tag::Method && s->tag != tag::Constructor && s->tag != tag::Destructor &&
                s->tag != tag::Property)
                continue;
            std::optional<std::string> nestedText;
            if (nested) {
                nestedText = nestedDeclaration(a, depth);
                if (!nestedText)
                    continue;
            }
            const std::string vis = t.tag == tag::Interface ? "public" : visibility(*s);
            if (sections && vis != current) {
                out += vis + "\n";
                current = vis;
                block = Block::None;
            }
            if (nestedText) {
                const Block kind = s->tag == tag::TypeName ? Block::Type : Block::Const;
                if (block != kind)
                    out += kind == Block::Type ? "  type\n" : "  const\n";
                block = kind;
                out += indented(*nestedText, "    ");
                continue;
            }
            PascalMember m = memberWithAttributes(
                a, t, depth, (s->tag == tag::Method || s->tag == tag::Constructor) && methodNames[s->name] > 1);
            std::string indent = "  ";
            if (s->tag == tag::Field || s->tag == tag::Var) {
                if (block == Block::Type || block == Block::Const) {
                    out += "  var\n";
                    block = Block::Var;
                }
                if (block == Block::Var)
                    indent = "    ";
            } else {
                block = Block::None;
            }
            out += indent + m.text + "\n";
            if (members)
                members->push_back(std::move(m));
        }
        return out;
    }

    // Each line of text with indent before it, and a line end after.
    static std::string indented(const std::string& text, std::string_view indent)
    {
        std::string out;
        size_t at = 0;
        while (at <= text.size()) {
            const size_t end = std::min(text.find('\n', at), text.size());
            out += std::string(indent) + text.substr(at, end - at) + "\n";
            at = end + 1;
        }
        return out;
    }

    // A type or constant declared inside a class or record, as its text;
    // nothing for a type parameter's name or an enumeration's element.
    std::optional<std::string> nestedDeclaration(uint32_t a, int depth) const
    {
        const DcuAddressSlot& s = *address(a);
        if (s.name.find_first_of(":{") != std::string::npos)
            return std::nullopt;
        std::string text;
        if (s.tag == tag::Const) {
            if (m_elementSet.count(a))
                return std::nullopt;
            text = s.name + " = " + constantText(s) + ";";
        } else {
            const DcuTypeSlot* t = type(s.type);
            if (!t || t->tag == tag::GenericArg)
                return std::nullopt;
            const std::string name = withoutArity(s.name);
            if (t->nameAddress == a && !t->importUnit && depth < MaxTypeDepth) {
                PascalDeclaration inner;
                text = name + typeParameters(s.type) + " = " + definition(s.type, inner, depth + 1) + ";";
            } else {
                text = name + " = " + typeRef(s.type, depth) + ";";
            }
        }
        addHints(text, hints(a), false);
        return text;
    }

    std::string recordBody(uint32_t n, int depth, std::vector<PascalMember>* members = nullptr) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t || depth > MaxTypeDepth)
            return "?";
        // Records keep no sections unless a member is not public.
        bool sections = false;
        std::vector<uint32_t> fields;
        for (const uint32_t a : t->members) {
            const DcuAddressSlot* s = address(a);
            if (s && (s->tag == tag::Field || s->tag == tag::Method || s->tag == tag::Property) &&
                visibility(*s) != "public")
                sections = from(F::D2006);
            if (s && s->tag == tag::Field && !s->name.empty())
                fields.push_back(a);
        }
        const std::string head = misaligned(fields) ? "packed record\n" : "record\n";

        // The variant part starts with the first field laid out at or after
        // the offset a later field goes back to; it is the record's last part.
        const std::optional<int64_t> base = variantBase(fields);
        if (!base)
            return head + memberSections(*t, members, depth, sections) + "end";
        std::vector<uint32_t> fixed;
        std::vector<uint32_t> variant;
        for (const uint32_t a : t->members) {
            const DcuAddressSlot* s = address(a);
            if (variant.empty() && !(s && s->tag == tag::Field && !s->name.empty() && s->value >= *base))
                fixed.push_back(a);
            else if (s && s->tag == tag::Field && !s->name.empty())
                variant.push_back(a);
            else if (s && !s->name.empty() && s->name.front() != '.')
                return head + memberSections(*t, members, depth, sections) + "end"; // not a variant part after all
        }
        std::string out = head + memberSections(*t, members, depth, sections, &fixed);
        out += "  case Integer of\n";
        for (const std::string& alternative : alternatives(*t, variant, *base, depth, members))
            out += "    " + alternative + ";\n";
        return out + "end";
    }

    // Where a record's fields go back to an earlier offset (or stay at the
    // same one): the variant part's start. The unit keeps neither the
    // selector nor the case labels, only the offsets, so the alternatives
    // are written "case Integer of" with labels counted from 0.
    std::optional<int64_t> variantBase(const std::vector<uint32_t>& fields) const
    {
        for (size_t i = 1; i < fields.size(); ++i) {
            const int64_t offset = address(fields[i])->value;
            if (offset <= address(fields[i - 1])->value)
                return offset;
        }
        return std::nullopt;
    }

    // The alternatives of a variant part laid out from base, one text each
    // ("0: (A: Integer; B: Byte)"); a nested variant part is written inside
    // its alternative.
    std::vector<std::string> alternatives(const DcuTypeSlot& owner, const std::vector<uint32_t>& fields, int64_t base,
                                          int depth, std::vector<PascalMember>* members) const
    {
        std::vector<std::vector<uint32_t>> groups;
        for (const uint32_t a : fields) {
            if (groups.empty() || address(a)->value == base)
                groups.emplace_back();
            groups.back().push_back(a);
        }
        std::vector<std::string> out;
        for (size_t g = 0; g < groups.size(); ++g) {
            if (!step())
                break;
            std::string text = decimal(static_cast<int64_t>(g)) + ": (";
            const std::optional<int64_t> nested = depth < MaxTypeDepth ? variantBase(groups[g]) : std::nullopt;
            std::vector<uint32_t> inner;
            bool first = true;
            for (const uint32_t a : groups[g]) {
                if (nested && (!inner.empty() || address(a)->value >= *nested)) {
                    inner.push_back(a);
                    continue;
                }
                PascalMember m = memberWithAttributes(a, owner, depth + 1);
                text += (first ? "" : " ") + m.text;
                first = false;
                if (members)
                    members->push_back(std::move(m));
            }
            if (!inner.empty()) {
                text += std::string(first ? "" : " ") + "case Integer of ";
                const std::vector<std::string> sub = alternatives(owner, inner, *nested, depth + 1, members);
                for (size_t i = 0; i < sub.size(); ++i)
                    text += (i ? "; " : "") + sub[i];
            } else if (!first && text.back() == ';') {
                text.pop_back();
            }
            out.push_back(text + ")");
        }
        return out;
    }

    // A field's size where the unit tells it: an ordinal, float, pointer or
    // reference of 1, 2, 4 or 8 bytes; 0 if unknown. It is also the field's
    // natural alignment.
    int scalarSize(uint32_t n) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t)
            return 0;
        int64_t size = 0;
        switch (t->tag) {
        case tag::ImportedType:
        case tag::ImportedTypeAlias: {
            const std::optional<std::string> name = typeName(n);
            size = name ? importedScalar(*name).size : 0;
            break;
        }
        case tag::BoolRange:
        case tag::CharRange:
        case tag::IntRange:
        case tag::WideCharRange:
        case tag::WideRange:
        case tag::Enum:
        case tag::Float:
        case tag::Pointer:
        case tag::Class:
        case tag::ClassOf:
        case tag::AnsiString:
        case tag::WideString:
        case tag::UnicodeString:
        case tag::Interface:
        case tag::DynArray:
            size = t->size;
            break;
        default:
            break;
        }
        return size == 1 || size == 2 || size == 4 || size == 8 ? static_cast<int>(size) : 0;
    }

    // A record laid out as only a packed one is: a field off its natural
    // alignment (Delphi aligns fields to their size, up to 8 bytes) and no
    // gap after any field of known size. A gap means a smaller alignment
    // ({$A2}, {$A4}) that packed would not reproduce.
    bool misaligned(const std::vector<uint32_t>& fields) const
    {
        bool off = false;
        for (size_t i = 0; i < fields.size(); ++i) {
            const DcuAddressSlot* f = address(fields[i]);
            const int size = scalarSize(f->type);
            if (size > 1 && f->value >= 0 && f->value % size != 0)
                off = true;
            if (i == 0)
                continue;
            const DcuAddressSlot* before = address(fields[i - 1]);
            const int beforeSize = scalarSize(before->type);
            if (beforeSize && f->value > before->value && f->value != before->value + beforeSize)
                return false;
        }
        return off;
    }

    std::string classHead(const DcuTypeSlot& t, int depth) const
    {
        std::vector<std::string> parents;
        if (t.base)
            parents.push_back(typeRef(t.base, depth));
        for (const uint32_t i : t.interfaces)
            parents.push_back(typeRef(i, depth));
        // From Delphi 8 the class flags' bit $40 marks a sealed class. (Its
        // bit $04 is set on an abstract class and on every class that
        // descends from one, measured, so "class abstract" is not told.)
        std::string out = from(F::D8) && (t.flags & 0x40) ? "class sealed" : "class";
        if (!parents.empty()) {
            out += "(";
            for (size_t i = 0; i < parents.size(); ++i)
                out += (i ? ", " : "") + parents[i];
            out += ")";
        }
        return out;
    }

    std::string guidText(const std::string& g) const
    {
        if (g.size() != 16)
            return "";
        const auto byte = [&](size_t i) { return hexText(static_cast<unsigned char>(g[i]), 2); };
        std::string out = "['{";
        for (size_t i : {3, 2, 1, 0})
            out += byte(i);
        out += "-" + byte(5) + byte(4) + "-" + byte(7) + byte(6) + "-" + byte(8) + byte(9) + "-";
        for (size_t i = 10; i < 16; ++i)
            out += byte(i);
        return out + "}']";
    }

    // "reference to function(...): R": the unit keeps it as an interface
    // whose one method, Invoke, has the signature.
    std::string referenceType(const DcuTypeSlot& t, PascalDeclaration& d) const
    {
        for (const uint32_t a : t.members) {
            const DcuAddressSlot* m = address(a);
            if (!m || m->tag != tag::Method || !sameName(m->name, "Invoke"))
                continue;
            const DcuTypeSlot* p = type(m->target);
            if (!p || p->tag != tag::ProcType)
                break;
            const Signature s = signature(p->members, p->base, p->callingConvention, 0);
            std::string out = std::string("reference to ") + (s.result ? "function" : "procedure");
            out += parameterList(s.parameters);
            if (s.result)
                out += ": " + *s.result;
            if (s.callingConvention != "register")
                out += "; " + s.callingConvention;
            d.parameters = s.parameters;
            d.result = s.result;
            d.callingConvention = s.callingConvention;
            return out;
        }
        return "reference to procedure (* signature not found *)";
    }

    // A type declaration's right-hand side with its members.
    // depth: how deep in other types' member lists the type is declared.
    std::string definition(uint32_t n, PascalDeclaration& d, int depth = 0) const
    {
        const DcuTypeSlot* t = type(n);
        if (!t)
            return "?";
        switch (t->tag) {
        case tag::Class:
        case tag::MetaClass:
            return classHead(*t, depth) + "\n" + memberSections(*t, &d.members, depth, true) + "end";
        case tag::Object: {
            std::string head = "object";
            if (t->base)
                head += "(" + typeRef(t->base, depth) + ")";
            return head + "\n" + memberSections(*t, &d.members, depth, true) + "end";
        }
        case tag::Record:
            // Which bit of the record's first byte means packed is not
            // known (the same record has 3 there in 2006 and 0 in 10.3):
            // the field offsets tell it instead.
            return recordBody(n, depth, &d.members);
        case tag::Interface: {
            if (t->flags & 0x80)
                return referenceType(*t, d);
            const bool disp = (t->flags & 0x04) != 0;
            std::string head = disp ? "dispinterface" : "interface";
            if (t->base && !disp)
                head += "(" + typeRef(t->base) + ")";
            head += "\n";
            if (const std::string g = guidText(t->guid); !g.empty() && t->guid != std::string(16, '\0'))
                head += "  " + g + "\n";
            return head + memberSections(*t, &d.members, 0, false) + "end";
        }
        case tag::ProcType: {
            const Signature s = signature(t->members, t->base, t->callingConvention, 0);
            d.parameters = s.parameters;
            d.result = s.result;
            d.callingConvention = s.callingConvention;
            return structure(n, 1);
        }
        default:
            return structure(n, 1);
        }
    }

    // --- declarations -----------------------------------------------------

    PascalDeclaration declaration(const DcuDeclaration& d) const
    {
        PascalDeclaration out;
        out.name = withoutArity(d.name);
        out.kind = d.kind;
        out.typeKind = d.typeKind;
        const DcuAddressSlot* s = address(d.address);
        if (!s) {
            out.text = d.name + ";";
            return out;
        }
        switch (d.kind) {
        case DcuDeclarationKind::Type: {
            const DcuTypeSlot* t = type(s->type);
            // The declaration that names the type first defines it; any
            // other names it.
            if (t && t->nameAddress == d.address && !t->importUnit)
                out.text = out.name + typeParameters(s->type) + " = " + definition(s->type, out) + ";";
            else
                out.text = out.name + " = " + typeRef(s->type) + ";";
            break;
        }
        case DcuDeclarationKind::Const:
            if (s->tag == tag::StrConst) {
                out.text = d.name + ";";
                break;
            }
            out.value = constantText(*s);
            out.text = d.name + " = " + *out.value + ";";
            break;
        case DcuDeclarationKind::TypedConst:
            out.value = typedConstantValue(*s);
            out.text = d.name + ": " + typeRef(s->type) + " = " + out.value.value_or("(* value not decoded *)") + ";";
            break;
        case DcuDeclarationKind::ResourceString:
            out.value = resourceText(d.address);
            out.text = d.name + " = " + out.value.value_or("(* text not decoded *)") + ";";
            break;
        case DcuDeclarationKind::Var:
        case DcuDeclarationKind::ThreadVar:
            out.text = d.name + ": " + typeRef(s->type);
            if (s->tag == tag::Absolute) {
                if (const DcuAddressSlot* target = address(s->target))
                    out.text += " absolute " + target->name;
            }
            out.text += ";";
            break;
        case DcuDeclarationKind::Procedure:
        case DcuDeclarationKind::Function: {
            const Signature sig = signature(s->members, s->type, s->callingConvention, 0);
            out.text = std::string(sig.result ? "function " : "procedure ") + d.name + routineParameters(s) +
                       parameterList(sig.parameters);
            if (sig.result)
                out.text += ": " + *sig.result;
            out.text += ";";
            if (sig.callingConvention != "register")
                out.text += " " + sig.callingConvention + ";";
            out.text += routineDirectives(routineWord(s) & (routine::Overload | routine::Inline), false,
                                          m_overloaded.count(d.name) != 0);
            out.parameters = sig.parameters;
            out.result = sig.result;
            out.callingConvention = sig.callingConvention;
            break;
        }
        case DcuDeclarationKind::Exports:
            out.text = d.name + ";";
            break;
        }
        addHints(out.text, hints(d.address, true),
                 d.kind == DcuDeclarationKind::Procedure || d.kind == DcuDeclarationKind::Function);
        if (const std::string attributes = attributeText(d.address); !attributes.empty())
            out.text = attributes + "\n" + out.text;
        return out;
    }

    const DcuUnit& m_unit;
    F m_fmt;
    // Unnamed types may nest and be used many times over: what the unit
    // writes is bounded by its size, however its types refer to each other.
    mutable uint64_t m_steps = 0;
    uint64_t m_stepLimit = 0;
    // The block's fixups by what they do, indexed when a value needs them.
    mutable bool m_fixupsIndexed = false;
    mutable std::unordered_map<uint32_t, uint64_t> m_memoryStart;   // address: where its memory starts
    mutable std::unordered_map<uint32_t, uint32_t> m_fixupAt;       // offset: the address put there
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_elements; // enumeration: its elements, by address
    std::unordered_set<uint32_t> m_elementSet;                      // every element's address
    std::unordered_set<std::string> m_ambiguous;                    // lower-case names several units export
    std::unordered_set<std::string> m_overloaded;                   // routines declared more than once

public:
    void findOverloads()
    {
        std::unordered_map<std::string, int> seen;
        for (const DcuDeclaration& d : m_unit.declarations) {
            if (d.kind == DcuDeclarationKind::Procedure || d.kind == DcuDeclarationKind::Function) {
                if (++seen[d.name] == 2)
                    m_overloaded.insert(d.name);
            }
        }
    }
};

} // namespace

namespace {

// Names and strings up to Delphi 2007 are in the ANSI code page; the text
// is UTF-8.
void toUtf8(std::string& s)
{
    if (!isAscii(s))
        s = fromAnsi(s).toStdString();
}

void toUtf8(std::optional<std::string>& s)
{
    if (s)
        toUtf8(*s);
}

void toUtf8(std::vector<PascalParameter>& params)
{
    for (PascalParameter& p : params) {
        toUtf8(p.name);
        toUtf8(p.type);
        toUtf8(p.modifier);
        toUtf8(p.defaultValue);
    }
}

} // namespace

UnitPascal writeUnitPascal(const DcuUnit& unit)
{
    Writer writer(unit);
    writer.findOverloads();
    UnitPascal out = writer.write();
    if (atLeast(unit.identity.format, F::D2009))
        return out;
    toUtf8(out.unitName);
    for (std::string& u : out.interfaceUses)
        toUtf8(u);
    for (PascalDeclaration& d : out.declarations) {
        toUtf8(d.name);
        toUtf8(d.text);
        toUtf8(d.value);
        toUtf8(d.result);
        toUtf8(d.parameters);
        for (PascalMember& m : d.members) {
            toUtf8(m.name);
            toUtf8(m.text);
            toUtf8(m.result);
            toUtf8(m.parameters);
        }
    }
    return out;
}

} // namespace quillon
