#include "names/MangledName.h"
#include "names/MangledNameParts.h"

#include <vector>

namespace quillon {

namespace {

using mangled::isDigit;

// Deepest nesting of types, templates and function types we follow.
constexpr int MaxDepth = 32;

// ---------------------------------------------------------------------------
// Borland scheme
//
// One recursive reader serves the split and the rendering: with `render`
// off it only walks the bytes (no string is built), with it on every
// reading function also writes its C++ text.
//
// Types are written the way C++ declarators nest: pointers, references and
// arrays read outside-in from the name grow a declarator string ("*",
// "(*)[4]") that the innermost base or named type finally wraps, so that a
// pointer to an array or to a function comes out as "int (*)[4]" or
// "void __fastcall (*)(int)".

const char* conventionText(CallingConvention c)
{
    switch (c) {
    case CallingConvention::Register:
        return "__fastcall";
    case CallingConvention::Stdcall:
        return "__stdcall";
    case CallingConvention::Cdecl:
        return "__cdecl";
    case CallingConvention::Pascal:
        return "__pascal";
    case CallingConvention::None:
        break;
    }
    return "";
}

// C++ operator names of the "$b..." member codes.
const char* operatorText(std::string_view code)
{
    struct Op {
        std::string_view code;
        const char* text;
    };
    static constexpr Op ops[] = {
        {"add", "+"},    {"sub", "-"},        {"mul", "*"},      {"div", "/"},         {"mod", "%"},   {"and", "&"},
        {"or", "|"},     {"xor", "^"},        {"not", "!"},      {"cmp", "~"},         {"asg", "="},   {"eql", "=="},
        {"neq", "!="},   {"lss", "<"},        {"gtr", ">"},      {"leq", "<="},        {"geq", ">="},  {"land", "&&"},
        {"lor", "||"},   {"inc", "++"},       {"dec", "--"},     {"lsh", "<<"},        {"rsh", ">>"},  {"rplu", "+="},
        {"rmin", "-="},  {"rmul", "*="},      {"rdiv", "/="},    {"rmod", "%="},       {"rand", "&="}, {"ror", "|="},
        {"rxor", "^="},  {"rlsh", "<<="},     {"rrsh", ">>="},   {"subs", "[]"},       {"call", "()"}, {"arow", "->"},
        {"new", " new"}, {"dele", " delete"}, {"nwa", " new[]"}, {"dla", " delete[]"},
    };
    for (const Op& op : ops)
        if (op.code == code)
            return op.text;
    return nullptr;
}

class BorlandReader {
public:
    BorlandReader(std::string_view name, bool render) : m_s(name), m_end(name.size()), m_render(render) {}

    // Reads the whole name into `out` (the split) and, when rendering,
    // `full` and `member`. False when the qualified name does not parse;
    // `signatureOk` tells whether the rest parsed to the last byte too.
    bool read(MangledName& out, std::string* full, std::string* member);

private:
    // The rendered parameters of the innermost function type, for back
    // references; only counted when not rendering.
    struct Params {
        std::vector<std::string> texts;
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
        while (!atEnd() && peek() != '@' && peek() != '$' && peek() != '%')
            ++m_pos;
        return m_s.substr(start, m_pos - start);
    }

    bool type(std::string* res, const std::string& decl, const std::string& quals);
    bool function(std::string* res, const std::string& decl);
    bool parameters(std::string* res);
    bool templ(std::string* res);
    bool qualifiedName(std::string* res, MangledName* collect);
    bool segment(std::string* res);
    bool signature(std::string* retText, std::string* params, CallingConvention& cc);

    std::string_view m_s;
    size_t m_pos = 0;
    size_t m_end;
    bool m_render;
    int m_depth = 0;
    Params* m_params = nullptr;
};

// The declarator joined to a type name: "int*", "int[4]", "int (*)[4]".
void appendDeclarator(std::string& res, const std::string& decl)
{
    if (!decl.empty() && decl.front() == '(')
        res += ' ';
    res += decl;
}

bool BorlandReader::type(std::string* res, const std::string& decl, const std::string& quals)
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
        const char* q = c == 'x' ? "const" : "volatile";
        const char next = afterQualifiers(0);
        if (next == 'p' || next == 'r' || next == 'h') // a const pointer: "char* const"
            return type(res, m_render ? " " + std::string(q) + decl : decl, quals);
        return type(res, decl, m_render ? quals + q + " " : quals);
    }
    case 'p':
    case 'r':
    case 'h': {
        ++m_pos;
        if (!m_render)
            return type(res, decl, quals);
        const char* sym = c == 'p' ? "*" : c == 'r' ? "&" : "&&";
        const char next = afterQualifiers(0);
        const bool wrap = next == 'q' || next == 'a';
        return type(res, wrap ? "(" + (sym + decl) + ")" : sym + decl, quals);
    }
    case 'y': // closure: a method pointer, always to a function type
        ++m_pos;
        if (peek() != 'q')
            return false;
        return function(res, m_render ? "(__closure *" + decl + ")" : decl);
    case 'q':
        return function(res, decl);
    case 'a': {
        ++m_pos;
        size_t n = 0;
        if (!number(n) || !take('$'))
            return false;
        return type(res, m_render ? decl + "[" + std::to_string(n) + "]" : decl, quals);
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
        if (m_render) {
            *res = quals + m_params->texts[index - 1];
            appendDeclarator(*res, decl);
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
        std::string name;
        const bool ok = qualifiedName(m_render ? &name : nullptr, nullptr) && atEnd();
        m_end = outerEnd;
        if (!ok)
            return false;
        if (m_render) {
            *res = quals + name;
            appendDeclarator(*res, decl);
        }
        return true;
    }

    const char* base = nullptr;
    ++m_pos;
    switch (c) {
    case 'u':
        switch (peek()) {
        case 'c':
            base = "unsigned char";
            break;
        case 's':
            base = "unsigned short";
            break;
        case 'i':
            base = "unsigned int";
            break;
        case 'l':
            base = "unsigned long";
            break;
        case 'j':
            base = "unsigned __int64";
            break;
        default:
            return false;
        }
        ++m_pos;
        break;
    case 'z':
        if (!take('c'))
            return false;
        base = "signed char";
        break;
    case 'v':
        base = "void";
        break;
    case 'c':
        base = "char";
        break;
    case 'b':
        base = "wchar_t";
        break;
    case 's':
        base = "short";
        break;
    case 'i':
        base = "int";
        break;
    case 'l':
        base = "long";
        break;
    case 'j':
        base = "__int64";
        break;
    case 'f':
        base = "float";
        break;
    case 'd':
        base = "double";
        break;
    case 'g':
        base = "long double";
        break;
    case 'o':
        base = "bool";
        break;
    default:
        return false;
    }
    if (m_render) {
        *res = quals + base;
        appendDeclarator(*res, decl);
    }
    return true;
}

// 'q' [convention] parameters ['$' return type]
bool BorlandReader::function(std::string* res, const std::string& decl)
{
    const Depth depth(*this);
    if (!depth.ok())
        return false;
    std::string ret, params;
    CallingConvention cc = CallingConvention::None;
    if (!signature(m_render ? &ret : nullptr, m_render ? &params : nullptr, cc))
        return false;
    if (m_render) {
        res->clear();
        if (!ret.empty())
            *res += ret + ' ';
        if (cc != CallingConvention::None)
            *res += std::string(conventionText(cc)) + ' ';
        *res += decl + "(" + params + ")";
    }
    return true;
}

bool BorlandReader::signature(std::string* retText, std::string* params, CallingConvention& cc)
{
    if (!take('q'))
        return false;
    if (peek() == 'q') {
        switch (peek(1)) {
        case 'r':
            cc = CallingConvention::Register;
            break;
        case 's':
            cc = CallingConvention::Stdcall;
            break;
        case 'c':
            cc = CallingConvention::Cdecl;
            break;
        case 'p':
            cc = CallingConvention::Pascal;
            break;
        default:
            break;
        }
        if (cc != CallingConvention::None)
            m_pos += 2;
    }
    if (!parameters(params))
        return false;
    if (take('$')) {
        std::string ret;
        Params* outer = m_params;
        m_params = nullptr; // a return type refers to no parameter
        const bool ok = type(m_render ? &ret : nullptr, {}, {});
        m_params = outer;
        if (!ok)
            return false;
        if (retText)
            *retText = std::move(ret);
    }
    return true;
}

// Parameter types up to the end, a '$' (return type) or a '%' (the end of
// the template argument holding this function type).
bool BorlandReader::parameters(std::string* res)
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
        std::string text;
        ok = type(m_render ? &text : nullptr, {}, {});
        if (ok && m_render) {
            if (params.count > 0)
                *res += ", ";
            *res += text;
            params.texts.push_back(std::move(text));
        }
        ++params.count;
    }
    m_params = outer;
    return ok && params.count > 0;
}

// '%' name '$' arguments '%'. The arguments are types, optionally parted
// by '$'.
bool BorlandReader::templ(std::string* res)
{
    const Depth depth(*this);
    if (!depth.ok() || !take('%'))
        return false;
    const std::string_view name = identifier();
    if (name.empty())
        return false;
    if (m_render)
        *res = std::string(name) + "<";
    bool first = true;
    if (take('$')) {
        while (!atEnd() && peek() != '%') {
            if (!first && take('$'))
                continue;
            std::string arg;
            if (!type(m_render ? &arg : nullptr, {}, {}))
                return false;
            if (m_render) {
                if (!first)
                    *res += ", ";
                *res += arg;
            }
            first = false;
        }
    }
    if (!take('%'))
        return false;
    if (m_render)
        *res += ">";
    return true;
}

bool BorlandReader::segment(std::string* res)
{
    if (peek() == '%')
        return templ(res);
    const std::string_view id = identifier();
    if (id.empty())
        return false;
    if (m_render)
        *res = std::string(id);
    return true;
}

// The '@'-separated segments up to m_end (a named type's bounded text).
bool BorlandReader::qualifiedName(std::string* res, MangledName* collect)
{
    for (bool first = true;; first = false) {
        const size_t start = m_pos;
        std::string seg;
        if (!segment(m_render ? &seg : nullptr))
            return false;
        if (collect) {
            if (collect->segmentCount == MangledName::MaxSegments)
                return false;
            collect->segmentArray[collect->segmentCount++] = m_s.substr(start, m_pos - start);
        }
        if (m_render) {
            if (!first)
                *res += "::";
            *res += seg;
        }
        if (atEnd())
            return true;
        if (!take('@'))
            return false;
    }
}

// The rendered member name of a constructor, destructor or operator;
// `owner` is the rendered last owner segment.
std::string specialMemberText(std::string_view code, const std::string& owner)
{
    std::string className = owner.substr(0, owner.find('<'));
    if (code == "ctr")
        return className;
    if (code == "dtr")
        return "~" + className;
    if (const char* op = operatorText(code))
        return std::string("operator") + op;
    return "operator $b" + std::string(code);
}

bool BorlandReader::read(MangledName& out, std::string* full, std::string* member)
{
    out = {};
    if (!take('@'))
        return false;

    // Type information: "@$xp$" and a type.
    if (m_s.substr(m_pos).starts_with("$xp$")) {
        m_pos += 4;
        const size_t typeStart = m_pos;
        size_t len = 0;
        // The usual form, a named type, also gives the segments.
        if (number(len) && len > 0 && len == m_end - m_pos) {
            MangledName probe;
            std::string name;
            if (qualifiedName(m_render ? &name : nullptr, &probe) && atEnd()) {
                out = probe;
                out.scheme = MangledScheme::Borland;
                out.kind = MangledKind::TypeInfo;
                if (full)
                    *full = "type information for " + name;
                return true;
            }
        }
        m_pos = typeStart;
        std::string text;
        if (!type(m_render ? &text : nullptr, {}, {}) || !atEnd())
            return false;
        out.scheme = MangledScheme::Borland;
        out.kind = MangledKind::TypeInfo;
        if (full)
            *full = "type information for " + text;
        return true;
    }

    // The owner's segments, then the member.
    std::string owner, lastOwner;
    std::string memberText;
    MangledKind kind = MangledKind::Data;
    for (;;) {
        const size_t start = m_pos;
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
            if (m_render)
                memberText = specialMemberText(code, lastOwner);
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
            if (m_render)
                memberText = std::string(out.member);
            break;
        }
        std::string seg;
        if (!segment(m_render ? &seg : nullptr))
            return false;
        const std::string_view view = m_s.substr(start, m_pos - start);
        if (take('@')) {
            if (out.segmentCount == MangledName::MaxSegments)
                return false;
            out.segmentArray[out.segmentCount++] = view;
            if (m_render) {
                if (!owner.empty())
                    owner += "::";
                owner += seg;
                lastOwner = std::move(seg);
            }
            if (atEnd()) {
                // "@Forms@TApplication@": the class's virtual method table
                out.scheme = MangledScheme::Borland;
                out.kind = MangledKind::VirtualTable;
                if (full)
                    *full = "virtual method table for " + owner;
                return true;
            }
            continue;
        }
        out.member = view;
        if (m_render)
            memberText = std::move(seg);
        break;
    }

    out.scheme = MangledScheme::Borland;
    if (atEnd()) {
        out.kind = kind;
    } else {
        if (!take('$') || peek() != 'q')
            return false;
        out.kind = kind == MangledKind::Data ? MangledKind::Routine : kind;
        out.signature = m_s.substr(m_pos);
        if (peek(1) == 'q') {
            switch (peek(2)) {
            case 'r':
                out.convention = CallingConvention::Register;
                break;
            case 's':
                out.convention = CallingConvention::Stdcall;
                break;
            case 'c':
                out.convention = CallingConvention::Cdecl;
                break;
            case 'p':
                out.convention = CallingConvention::Pascal;
                break;
            default:
                break;
            }
        }
    }
    if (!full)
        return true;

    // The rendering: the whole signature must parse.
    std::string ret, params;
    const std::string qualified = owner.empty() ? memberText : owner + "::" + memberText;
    if (out.signature.empty()) {
        *full = qualified;
        *member = memberText;
        return true;
    }
    CallingConvention cc = CallingConvention::None;
    if (!signature(&ret, &params, cc) || !atEnd())
        return false;
    full->clear();
    if (!ret.empty())
        *full += ret + ' ';
    if (cc != CallingConvention::None)
        *full += std::string(conventionText(cc)) + ' ';
    *full += qualified + "(" + params + ")";
    *member = memberText + "(" + params + ")";
    return true;
}

} // namespace

MangledName splitMangledName(std::string_view exportName)
{
    MangledName out;
    if (exportName.starts_with("@")) {
        BorlandReader reader(exportName, false);
        if (!reader.read(out, nullptr, nullptr))
            out = {};
    } else if (exportName.starts_with("_Z")) {
        if (!mangled::itaniumSplit(exportName, out))
            out = {};
    }
    return out;
}

std::optional<Declaration> demangleDeclaration(std::string_view exportName)
{
    if (exportName.starts_with("@")) {
        Declaration d;
        MangledName split;
        BorlandReader reader(exportName, true);
        if (!reader.read(split, &d.full, &d.member))
            return std::nullopt;
        return d;
    }
    if (exportName.starts_with("_Z"))
        return mangled::itaniumDeclaration(exportName);
    return std::nullopt;
}

std::optional<std::string> demangle(std::string_view exportName)
{
    std::optional<Declaration> d = demangleDeclaration(exportName);
    if (!d)
        return std::nullopt;
    return std::move(d->full);
}

} // namespace quillon
