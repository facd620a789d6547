#include "names/MangledName.h"
#include "names/Declarator.h"
#include "names/MangledNameParts.h"

namespace quillon {

namespace {

using mangled::Declarator;
using mangled::DeclaratorPart;
using mangled::isDigit;
using mangled::MaxDepth;

// ---------------------------------------------------------------------------
// Borland scheme
//
// One recursive reader serves the split and the rendering: without an
// output it only walks the bytes, with one every reading function also
// appends its C++ text to it. The text goes straight into the caller's
// string; nothing else is allocated, so a caller that reuses one string
// renders a whole export table without a single allocation per name. The
// C++ text of types comes from Declarator.h.

class BorlandReader {
public:
    // With `out`, the reading also appends the rendering to it.
    BorlandReader(std::string_view name, std::string* out) : m_s(name), m_end(name.size()), m_out(out) {}

    // Reads the whole name into `split` (which comes in empty) and, when
    // rendering, appends the declaration and sets `memberStart` to where its member text begins
    // (the end for names without one). False when the qualified name does
    // not parse, or, when rendering, the signature does not parse to the
    // last byte; the output then holds a part of a rendering, which the
    // caller drops.
    bool read(MangledName& split, size_t& memberStart);

private:
    // Where in the output a rendered text lies.
    struct Span {
        size_t begin;
        size_t size;
    };
    // The parameters of the innermost function type, for back references
    // ("t1" to "tz": the first 35); only the first `count` texts are set.
    struct Params {
        std::array<Span, 35> texts;
        size_t count = 0;
    };

    class Depth {
    public:
        explicit Depth(BorlandReader& r) : m_r(r) { ++m_r.m_depth; }
        ~Depth() { --m_r.m_depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
        bool ok() const { return m_r.m_depth <= MaxDepth; }

    private:
        BorlandReader& m_r;
    };

    char peek(size_t k = 0) const { return m_pos + k < m_end ? m_s[m_pos + k] : '\0'; }
    bool atEnd() const { return m_pos >= m_end; }
    bool take(char c)
    {
        if (peek() != c || atEnd())
            return false;
        ++m_pos;
        return true;
    }
    // A decimal number of at most 9 digits (longer ones are not lengths or
    // dimensions of anything real).
    bool number(size_t& n)
    {
        n = 0;
        size_t digits = 0;
        while (!atEnd() && isDigit(peek())) {
            if (++digits > 9)
                return false;
            n = n * 10 + static_cast<size_t>(peek() - '0');
            ++m_pos;
        }
        return digits > 0;
    }
    // The bytes of an identifier: up to '@', '$', '%' or the end.
    std::string_view identifier()
    {
        const size_t start = m_pos;
        const char* const data = m_s.data();
        size_t pos = m_pos;
        while (pos < m_end && !endsIdentifier(data[pos]))
            ++pos;
        m_pos = pos;
        return m_s.substr(start, pos - start);
    }
    static bool endsIdentifier(char c)
    {
        // Letters, the most common bytes, lie above '@' and take one test.
        return static_cast<unsigned char>(c) <= '@' && (c == '@' || c == '$' || c == '%');
    }
    size_t outSize() const { return m_out ? m_out->size() : 0; }

    bool type(Declarator& decl);
    bool freshType()
    {
        Declarator decl;
        return type(decl);
    }
    bool signature(const Declarator* decl, size_t textStart, size_t& shift);
    bool parameters();
    bool templ();
    bool qualifiedName(MangledName* collect);
    bool segment();

    std::string_view m_s;
    size_t m_pos = 0;
    size_t m_end;
    std::string* m_out;
    int m_depth = 0;
    Params* m_params = nullptr;
};

bool BorlandReader::type(Declarator& decl)
{
    const Depth depth(*this);
    if (!depth.ok() || atEnd())
        return false;
    const char c = peek();
    // What the modifiers at the reading position finally apply to.
    const auto afterQualifiers = [this](size_t from) {
        size_t k = from;
        while (peek(k) == 'x' || peek(k) == 'w')
            ++k;
        return peek(k);
    };
    switch (c) {
    case 'x':
    case 'w': {
        ++m_pos;
        const char next = afterQualifiers(0);
        bool ok = true;
        if (next == 'p' || next == 'r' || next == 'h') { // a const pointer: "char* const"
            if (m_out)
                ok = decl.add(c == 'x' ? DeclaratorPart::ConstAfter : DeclaratorPart::VolatileAfter);
        } else if (m_out) {
            ok = decl.addQualifier(c == 'w');
        }
        return ok && type(decl);
    }
    case 'p':
    case 'r':
    case 'h': {
        ++m_pos;
        if (m_out) {
            const char next = afterQualifiers(0);
            const bool wrap = next == 'q' || next == 'a';
            using K = DeclaratorPart::Kind;
            const K kind = c == 'p'   ? (wrap ? K::PointerParen : K::Pointer)
                           : c == 'r' ? (wrap ? K::ReferenceParen : K::Reference)
                                      : (wrap ? K::RvalueReferenceParen : K::RvalueReference);
            if (!decl.add(kind))
                return false;
        }
        return type(decl);
    }
    case 'y': // closure: a method pointer, always to a function type
        ++m_pos;
        if (peek() != 'q')
            return false;
        if (m_out && !decl.add(DeclaratorPart::Closure))
            return false;
        [[fallthrough]];
    case 'q': {
        const Depth inner(*this);
        size_t shift = 0;
        return inner.ok() && signature(&decl, outSize(), shift);
    }
    case 'a': {
        ++m_pos;
        size_t n = 0;
        if (!number(n) || !take('$'))
            return false;
        if (m_out && !decl.add(DeclaratorPart::Array, static_cast<uint32_t>(n)))
            return false;
        return type(decl);
    }
    case 't': {
        ++m_pos;
        const char d = peek();
        size_t index = 0;
        if (d >= '1' && d <= '9')
            index = static_cast<size_t>(d - '0');
        else if (d >= 'a' && d <= 'z')
            index = static_cast<size_t>(d - 'a') + 10;
        else
            return false;
        ++m_pos;
        if (!m_params || index > m_params->count)
            return false;
        if (m_out) {
            const Span text = m_params->texts[index - 1];
            decl.appendQualifiers(*m_out);
            m_out->append(*m_out, text.begin, text.size);
            decl.appendJoined(*m_out);
        }
        return true;
    }
    default:
        break;
    }

    if (isDigit(c)) {
        size_t len = 0;
        if (!number(len) || len == 0 || len > m_end - m_pos)
            return false;
        const size_t outerEnd = m_end;
        m_end = m_pos + len;
        if (m_out)
            decl.appendQualifiers(*m_out);
        const bool ok = qualifiedName(nullptr) && atEnd();
        m_end = outerEnd;
        if (!ok)
            return false;
        if (m_out)
            decl.appendJoined(*m_out);
        return true;
    }

    // A built-in type.
    const mangled::BuiltinType base = mangled::builtinType(c, peek(1));
    if (base.name.empty())
        return false;
    m_pos += base.codeLength;
    if (m_out)
        decl.appendAround(*m_out, base.name);
    return true;
}

// 'q' [convention] parameters ['$' return type]. When rendering, writes
// "[return type ][convention ]<what lies at textStart><declarator>(parameters)":
// the text from textStart on (the qualified name of a routine, or nothing
// for a function type) stays, what goes in front of it moves there. `shift`
// gives by how much that text moved.
bool BorlandReader::signature(const Declarator* decl, size_t textStart, size_t& shift)
{
    if (!take('q'))
        return false;
    const CallingConvention cc = peek() == 'q' ? mangled::conventionOfCode(peek(1)) : CallingConvention::None;
    if (cc != CallingConvention::None)
        m_pos += 2;
    if (m_out) {
        if (decl)
            decl->append(*m_out);
        *m_out += '(';
    }
    if (!parameters())
        return false;
    if (m_out)
        *m_out += ')';
    const size_t front = outSize();
    if (take('$')) {
        Params* outer = m_params;
        m_params = nullptr; // a return type refers to no parameter
        const bool ok = freshType();
        m_params = outer;
        if (!ok)
            return false;
        if (m_out)
            *m_out += ' ';
    }
    if (!m_out)
        return true;
    if (cc != CallingConvention::None)
        m_out->append(mangled::conventionKeyword(cc)).append(1, ' ');
    shift = m_out->size() - front;
    mangled::moveEndForward(*m_out, textStart, front);
    return true;
}

// Parameter types up to the end, a '$' (return type) or a '%' (the end of
// the template argument holding this function type).
bool BorlandReader::parameters()
{
    const auto listEnds = [this](size_t k) { return m_pos + k >= m_end || peek(k) == '$' || peek(k) == '%'; };
    if (peek() == 'v' && listEnds(1)) {
        ++m_pos;
        return true;
    }
    Params params;
    Params* outer = m_params;
    m_params = &params;
    bool ok = true;
    while (ok && !listEnds(0)) {
        if (m_out && params.count > 0)
            *m_out += ", ";
        const size_t start = outSize();
        ok = freshType();
        if (ok && m_out && params.count < params.texts.size())
            params.texts[params.count] = Span{start, outSize() - start};
        ++params.count;
    }
    m_params = outer;
    return ok && params.count > 0;
}

// '%' name '$' arguments '%'. The arguments are types, optionally parted
// by '$'.
bool BorlandReader::templ()
{
    const Depth depth(*this);
    if (!depth.ok() || !take('%'))
        return false;
    const std::string_view name = identifier();
    if (name.empty())
        return false;
    if (m_out)
        m_out->append(name).append(1, '<');
    bool first = true;
    if (take('$')) {
        while (!atEnd() && peek() != '%') {
            if (!first && take('$'))
                continue;
            if (m_out && !first)
                *m_out += ", ";
            if (!freshType())
                return false;
            first = false;
        }
    }
    if (!take('%'))
        return false;
    if (m_out)
        *m_out += '>';
    return true;
}

bool BorlandReader::segment()
{
    if (peek() == '%')
        return templ();
    const std::string_view id = identifier();
    if (id.empty())
        return false;
    if (m_out)
        m_out->append(id);
    return true;
}

// The '@'-separated segments up to m_end (a named type's bounded text).
bool BorlandReader::qualifiedName(MangledName* collect)
{
    for (bool first = true;; first = false) {
        const size_t start = m_pos;
        if (m_out && !first)
            *m_out += "::";
        if (!segment())
            return false;
        if (collect) {
            if (collect->segmentCount == MangledName::MaxSegments)
                return false;
            collect->segmentArray[collect->segmentCount++] = m_s.substr(start, m_pos - start);
        }
        if (atEnd())
            return true;
        if (!take('@'))
            return false;
    }
}

bool BorlandReader::read(MangledName& out, size_t& memberStart)
{
    const size_t textStart = outSize();
    memberStart = textStart;
    if (!take('@'))
        return false;

    // Type information: "@$xp$" and a type.
    if (m_s.substr(m_pos).starts_with("$xp$")) {
        m_pos += 4;
        const size_t typeStart = m_pos;
        if (m_out)
            *m_out += "type information for ";
        const size_t typeText = outSize();
        size_t len = 0;
        // The usual form, a named type, also gives the segments.
        if (number(len) && len > 0 && len == m_end - m_pos) {
            MangledName probe;
            if (qualifiedName(&probe) && atEnd()) {
                out = probe;
                out.scheme = MangledScheme::Borland;
                out.kind = MangledKind::TypeInfo;
                memberStart = outSize();
                return true;
            }
        }
        m_pos = typeStart;
        if (m_out)
            m_out->resize(typeText);
        if (!freshType() || !atEnd())
            return false;
        out.scheme = MangledScheme::Borland;
        out.kind = MangledKind::TypeInfo;
        memberStart = outSize();
        return true;
    }

    // The owner's segments, then the member; rendered as "Owner::Member".
    size_t ownerBegin = 0, ownerSize = 0; // the last owner segment's text
    MangledKind kind = MangledKind::Data;
    for (;;) {
        const size_t start = m_pos;
        if (m_out && out.segmentCount > 0)
            *m_out += "::";
        memberStart = outSize();
        if (peek() == '$') {
            // "$b..." constructor, destructor or operator
            if (out.segmentCount == 0 || peek(1) != 'b')
                return false;
            m_pos += 2;
            const std::string_view code = identifier();
            if (code.empty())
                return false;
            out.member = m_s.substr(start, m_pos - start);
            kind = code == "ctr"   ? MangledKind::Constructor
                   : code == "dtr" ? MangledKind::Destructor
                                   : MangledKind::Operator;
            if (m_out)
                mangled::appendSpecialMember(*m_out, code, ownerBegin, ownerSize);
            break;
        }
        if (peek() == '@') {
            // "@Unit@@Name": a compiler routine
            if (out.segmentCount == 0)
                return false;
            ++m_pos;
            const std::string_view id = identifier();
            if (id.empty())
                return false;
            out.member = m_s.substr(start, m_pos - start);
            kind = MangledKind::CompilerRoutine;
            if (m_out)
                m_out->append(out.member);
            break;
        }
        if (!segment())
            return false;
        const std::string_view view = m_s.substr(start, m_pos - start);
        if (take('@')) {
            if (out.segmentCount == MangledName::MaxSegments)
                return false;
            out.segmentArray[out.segmentCount++] = view;
            ownerBegin = memberStart;
            ownerSize = outSize() - memberStart;
            if (atEnd()) {
                // "@Forms@TApplication@": the class's virtual method table
                out.scheme = MangledScheme::Borland;
                out.kind = MangledKind::VirtualTable;
                if (m_out)
                    m_out->insert(textStart, "virtual method table for ");
                memberStart = outSize();
                return true;
            }
            continue;
        }
        out.member = view;
        break;
    }

    out.scheme = MangledScheme::Borland;
    if (atEnd()) {
        out.kind = kind;
        return true;
    }
    if (!take('$') || peek() != 'q')
        return false;
    out.kind = kind == MangledKind::Data ? MangledKind::Routine : kind;
    out.signature = m_s.substr(m_pos);
    if (peek(1) == 'q')
        out.convention = mangled::conventionOfCode(peek(2));
    if (!m_out)
        return true;

    // The rendering: the whole signature must parse.
    size_t shift = 0;
    if (!signature(nullptr, textStart, shift) || !atEnd())
        return false;
    memberStart += shift;
    return true;
}

} // namespace

MangledName splitMangledName(std::string_view exportName)
{
    MangledName out;
    if (exportName.starts_with("@")) {
        BorlandReader reader(exportName, nullptr);
        size_t memberStart = 0;
        if (!reader.read(out, memberStart))
            out = {};
    } else if (exportName.starts_with("_Z")) {
        out = mangled::itaniumSplit(exportName).value_or(MangledName{});
    }
    return out;
}

bool appendDeclaration(std::string_view exportName, std::string& out, size_t* memberStart)
{
    const size_t oldSize = out.size();
    size_t member = oldSize;
    bool ok = false;
    if (exportName.starts_with("@")) {
        MangledName split;
        BorlandReader reader(exportName, &out);
        ok = reader.read(split, member);
    } else if (exportName.starts_with("_Z")) {
        ok = mangled::appendItaniumDeclaration(exportName, out, memberStart ? &member : nullptr);
    }
    if (!ok) {
        out.resize(oldSize);
        return false;
    }
    if (memberStart)
        *memberStart = member;
    return true;
}

std::optional<Declaration> demangleDeclaration(std::string_view exportName)
{
    Declaration d;
    size_t memberStart = 0;
    if (!appendDeclaration(exportName, d.full, &memberStart))
        return std::nullopt;
    d.member = d.full.substr(memberStart);
    return d;
}

std::optional<std::string> demangle(std::string_view exportName)
{
    std::string text;
    if (!appendDeclaration(exportName, text))
        return std::nullopt;
    return text;
}

} // namespace quillon
