#include "platform/RegistryParts.h"

namespace quillon {

namespace registry {

namespace {

// How the data after "=" is written.
enum class DataForm { String, Dword, Hex };
struct DataType {
    uint32_t type;
    DataForm form;
    size_t length; // of the type prefix, the opening quote of a text included
};

std::optional<DataType> dataTypeAt(const std::string& s, size_t p, size_t end)
{
    const std::string_view rest(s.data() + p, end - p);
    struct Known {
        std::string_view prefix;
        uint32_t type;
        DataForm form;
    };
    static const Known known[] = {
        {"\"", RegType::Sz, DataForm::String},
        {"str:\"", RegType::Sz, DataForm::String},
        {"str(2):\"", RegType::ExpandSz, DataForm::String},
        {"str(7):\"", RegType::MultiSz, DataForm::String},
        {"hex:", RegType::Binary, DataForm::Hex},
        {"dword:", RegType::Dword, DataForm::Dword},
    };
    for (const Known& k : known)
        if (rest.substr(0, k.prefix.size()) == k.prefix)
            return DataType{k.type, k.form, k.prefix.size()};
    if (rest.substr(0, 4) == "hex(") {
        // hex(N): N in hexadecimal, any number of digits, kept modulo 2^32.
        size_t q = 4;
        uint32_t type = 0;
        while (q < rest.size() && isHexDigit(rest[q]))
            type = type * 16 + hexValue(rest[q++]);
        if (q + 1 < rest.size() && rest[q] == ')' && rest[q + 1] == ':')
            return DataType{type, DataForm::Hex, q + 2};
    }
    return std::nullopt;
}

// A list of hex bytes "01,02, 03" on one line; stops at the first character
// that cannot continue it. kNone for a number above 0xFF.
size_t parseHexList(const std::string& s, size_t p, size_t end, QByteArray* out)
{
    while (p < end && isHexDigit(s[p])) {
        if (s[p] == '0' && p + 2 < end && (s[p + 1] == 'x' || s[p + 1] == 'X') && isHexDigit(s[p + 2]))
            p += 2;
        unsigned v = 0;
        while (p < end && isHexDigit(s[p])) {
            v = v * 16 + hexValue(s[p++]);
            if (v > 0xFF)
                return kNone;
        }
        if (out)
            out->append(char(v));
        p = skipBlanks(s, p, end);
        if (p < end && s[p] == ',')
            ++p;
        p = skipBlanks(s, p, end);
    }
    return p;
}

struct HexScan {
    bool ok = false;
    size_t end = 0;  // end of the last line taken, before CR LF or LF
    size_t next = 0; // first byte after the last line taken
};

// Hex data from p on the line l, continued on following lines while a list
// ends in "\".
HexScan scanHexData(const std::string& s, size_t p, Line l, QByteArray* out)
{
    HexScan r;
    for (;;) {
        const size_t q = parseHexList(s, p, l.textEnd, out);
        r.next = l.end < s.size() ? l.end + 1 : s.size();
        r.end = (l.end > l.begin && s[l.end - 1] == '\r') ? l.end - 1 : l.end;
        if (q == kNone)
            return r;
        if (q < l.textEnd && s[q] == '\\') {
            if (l.end + 1 >= s.size())
                return r; // continued at the end of the file: there is no next line
            l = lineAt(s, l.end + 1);
            p = skipBlanks(s, l.begin, l.textEnd);
            continue;
        }
        r.ok = true;
        return r;
    }
}

uint32_t parseDword(const std::string& s, size_t p, size_t end)
{
    // As strtoul(p, 16): blanks, a sign, "0x", digits; kept modulo 2^32.
    p = skipBlanks(s, p, end);
    bool negative = false;
    if (p < end && (s[p] == '+' || s[p] == '-'))
        negative = s[p++] == '-';
    if (p + 2 < end && s[p] == '0' && (s[p + 1] == 'x' || s[p + 1] == 'X') && isHexDigit(s[p + 2]))
        p += 2;
    uint64_t v = 0;
    bool overflow = false;
    while (p < end && isHexDigit(s[p])) {
        if (v > (UINT64_MAX >> 4))
            overflow = true;
        v = v * 16 + hexValue(s[p++]);
    }
    if (overflow)
        return 0xFFFFFFFFu;
    if (negative)
        v = ~v + 1;
    return uint32_t(v);
}

QByteArray utf16Bytes(const std::u16string& u)
{
    QByteArray b;
    b.reserve(qsizetype(u.size()) * 2);
    for (char16_t c : u) {
        b.append(char(c & 0xFF));
        b.append(char(c >> 8));
    }
    return b;
}

} // namespace

// The name of one recorded value line (empty for the default value);
// nullopt when it is malformed.
std::optional<QString> decodeName(const std::string& s, const RegistryHive::ValueLine& v)
{
    std::u16string name;
    if (!v.isDefault && decodeEscaped(s, v.nameBegin, v.nameEnd + 1, '"', name) == kNone)
        return std::nullopt;
    return toQString(name);
}

// True when the data of a recorded value line can be read; Wine skips the
// line otherwise. The line's record already vouches for its type and for hex
// data; a text must end in its quote (the escapes never hide the quote, so
// skipping ends where decoding would).
bool dataWellFormed(const std::string& s, const RegistryHive::ValueLine& v)
{
    const Line l = lineAt(s, v.dataBegin);
    const auto type = dataTypeAt(s, v.dataBegin, l.textEnd);
    if (!type)
        return false;
    return type->form != DataForm::String || skipEscaped(s, v.dataBegin + type->length, l.textEnd, '"') != kNone;
}

// The data of a recorded value line; nullopt when it is malformed.
std::optional<RegistryValue> decodeData(const std::string& s, const RegistryHive::ValueLine& v)
{
    const Line l = lineAt(s, v.dataBegin);
    const auto type = dataTypeAt(s, v.dataBegin, l.textEnd);
    if (!type)
        return std::nullopt;
    RegistryValue value;
    value.type = type->type;
    const size_t p = v.dataBegin + type->length;
    switch (type->form) {
    case DataForm::String: {
        std::u16string text;
        if (decodeEscaped(s, p, l.textEnd, '"', text) == kNone)
            return std::nullopt;
        text += u'\0';
        value.data = utf16Bytes(text);
        break;
    }
    case DataForm::Dword: {
        const uint32_t dw = parseDword(s, p, l.textEnd);
        for (int i = 0; i < 4; ++i)
            value.data.append(char((dw >> (8 * i)) & 0xFF));
        break;
    }
    case DataForm::Hex:
        if (!scanHexData(s, p, l, &value.data).ok)
            return std::nullopt;
        break;
    }
    return value;
}

// Reads the value line l, whose first non-blank character (at p) is a
// quote or "@", with the lines its hex data goes on to.
ValueLineRead readValueLine(const std::string& s, const Line& l, size_t p)
{
    const size_t next = l.end < s.size() ? l.end + 1 : s.size();
    auto skipped = [&](const char* why, size_t nextLine) {
        return ValueLineRead{Failure(ErrorKind::Malformed, why).atOffset(l.begin), nextLine};
    };
    RegistryHive::ValueLine v;
    v.begin = l.begin;
    size_t q = kNone;
    if (s[p] == '@') {
        v.isDefault = true;
        v.nameBegin = v.nameEnd = p;
        q = p + 1;
    } else {
        const size_t close = skipEscaped(s, p + 1, l.textEnd, '"');
        if (close == kNone)
            return skipped("The value's name has no closing quote", next);
        v.nameBegin = p + 1;
        v.nameEnd = close;
        q = close + 1;
    }
    q = skipBlanks(s, q, l.textEnd);
    if (q >= l.textEnd || s[q] != '=')
        return skipped("The value's name is not followed by \"=\"", next);
    v.dataBegin = skipBlanks(s, q + 1, l.textEnd);
    v.end = (l.end > l.begin && s[l.end - 1] == '\r') ? l.end - 1 : l.end;
    const auto type = dataTypeAt(s, v.dataBegin, l.textEnd);
    if (!type)
        return skipped("The value's data is of no known form", next);
    if (type->form != DataForm::Hex)
        return ValueLineRead{v, next};
    // The lines the hex list went on to are used up, even when the data
    // turns out to be malformed.
    const HexScan h = scanHexData(s, v.dataBegin + type->length, l, nullptr);
    v.end = h.end;
    if (!h.ok)
        return skipped("The value's hex data is malformed", h.next);
    return ValueLineRead{v, h.next};
}

} // namespace registry

QString RegistryValue::text() const
{
    const qsizetype units = data.size() / 2;
    QString out;
    out.reserve(units);
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = char16_t(uint8_t(data[2 * i]) | (uint8_t(data[2 * i + 1]) << 8));
        if (c == 0)
            break;
        out += QChar(c);
    }
    return out;
}

} // namespace quillon
