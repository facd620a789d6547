#include "platform/RegistryParts.h"

#include <QStringView>

namespace quillon {

namespace registry {

// Skips an escaped text from p up to its unescaped end character and returns
// the position of that character, or kNone when the line ends first. The
// character after a backslash never ends the text.
size_t skipEscaped(const std::string& s, size_t p, size_t end, char endChar)
{
    while (p < end && s[p] != endChar) {
        if (s[p] == '\\') {
            ++p;
            if (p >= end)
                return kNone;
        }
        ++p;
    }
    return p < end ? p : kNone;
}

namespace {

// Appends the UTF-16 form of one code point.
void appendCodePoint(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
        out += char16_t(cp);
    }
}

// Decodes one UTF-8 sequence at p (a byte of 0x80 or above); a broken
// sequence gives U+FFFD for its first byte.
size_t decodeUtf8(const std::string& s, size_t p, size_t end, std::u16string& out)
{
    const unsigned char c = static_cast<unsigned char>(s[p]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        cp = c & 0x07;
        min = 0x10000;
    } else {
        out += char16_t(0xFFFD);
        return p + 1;
    }
    if (end - p <= size_t(extra)) {
        out += char16_t(0xFFFD);
        return p + 1;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char cc = static_cast<unsigned char>(s[p + size_t(i)]);
        if ((cc & 0xC0) != 0x80) {
            out += char16_t(0xFFFD);
            return p + 1;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += char16_t(0xFFFD);
        return p + 1;
    }
    appendCodePoint(out, cp);
    return p + size_t(extra) + 1;
}

} // namespace

// Decodes an escaped text from p up to its end character (see the header
// comment for the escapes). Returns the position after the end character,
// or kNone when the line ends first.
size_t decodeEscaped(const std::string& s, size_t p, size_t end, char endChar, std::u16string& out)
{
    while (p < end && s[p] != endChar) {
        if (s[p] == '\\') {
            ++p;
            if (p >= end)
                return kNone;
            const char e = s[p];
            char16_t simple = 0;
            switch (e) {
            case 'a':
                simple = u'\a';
                break;
            case 'b':
                simple = u'\b';
                break;
            case 'e':
                simple = 0x1B;
                break;
            case 'f':
                simple = u'\f';
                break;
            case 'n':
                simple = u'\n';
                break;
            case 'r':
                simple = u'\r';
                break;
            case 't':
                simple = u'\t';
                break;
            case 'v':
                simple = u'\v';
                break;
            default:
                break;
            }
            if (simple) {
                out += simple;
                ++p;
                continue;
            }
            if (e == 'x') {
                ++p;
                if (p >= end || !isHexDigit(s[p])) {
                    out += u'x';
                    continue;
                }
                unsigned v = 0;
                for (int i = 0; i < 4 && p < end && isHexDigit(s[p]); ++i)
                    v = v * 16 + hexValue(s[p++]);
                out += char16_t(v);
                continue;
            }
            if (e >= '0' && e <= '7') {
                unsigned v = 0;
                for (int i = 0; i < 3 && p < end && s[p] >= '0' && s[p] <= '7'; ++i)
                    v = v * 8 + unsigned(s[p++] - '0');
                out += char16_t(v);
                continue;
            }
            // Any other escaped character stands for itself.
        }
        if (static_cast<unsigned char>(s[p]) < 0x80)
            out += char16_t(static_cast<unsigned char>(s[p++]));
        else
            p = decodeUtf8(s, p, end, out);
    }
    return p < end ? p + 1 : kNone;
}

QString toQString(const std::u16string& u)
{
    return QString(reinterpret_cast<const QChar*>(u.data()), qsizetype(u.size()));
}

// Key names joined by single backslashes, empty names dropped, as Wine
// splits a key path.
QString normalizeKeyPath(const std::u16string& raw)
{
    QString out;
    out.reserve(qsizetype(raw.size()));
    bool pendingSeparator = false;
    for (char16_t c : raw) {
        if (c == u'\\') {
            pendingSeparator = !out.isEmpty();
            continue;
        }
        if (pendingSeparator) {
            out += u'\\';
            pendingSeparator = false;
        }
        out += QChar(c);
    }
    return out;
}

QString joinKeyPath(const QStringList& path)
{
    QString out;
    for (const QString& name : path) {
        const QString n = normalizeKeyPath(name.toStdU16String());
        if (n.isEmpty())
            continue;
        if (!out.isEmpty())
            out += u'\\';
        out += n;
    }
    return out;
}

// Wine's order of value names: UTF-16 units compared in upper case, then
// the shorter name first.
int compareValueNames(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].toUpper().unicode();
        const char16_t y = b[i].toUpper().unicode();
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

static bool isAsciiHexDigit(char16_t c)
{
    return c < 128 && isHexDigit(char(c));
}

// A name or text escaped as Wine writes it; quote1 and quote2 are the
// characters that need a backslash besides the backslash itself.
std::string escapeText(const QString& text, char quote1, char quote2)
{
    static const char escapes[33] = ".......abtnvfr.............e....";
    std::string out;
    out.reserve(size_t(text.size()) + 8);
    char buf[16];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        if (c > 127) {
            out += "\\x" + hexText(c, isAsciiHexDigit(next) ? 4 : 1, HexDigits::Lower);
        } else if (c < 32) {
            if (escapes[c] != '.') {
                out += '\\';
                out += escapes[c];
            } else {
                std::snprintf(buf, sizeof buf, (next >= u'0' && next <= u'7') ? "\\%03o" : "\\%o", unsigned(c));
                out += buf;
            }
        } else {
            if (c == u'\\' || c == char16_t(static_cast<unsigned char>(quote1)) ||
                c == char16_t(static_cast<unsigned char>(quote2)))
                out += '\\';
            out += char(c);
        }
    }
    return out;
}

bool samePath(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// True when key is path itself or one of its leading parts.
bool keyLeads(const QString& key, const QString& path)
{
    if (key.isEmpty())
        return true;
    if (path.size() < key.size())
        return false;
    if (path.size() > key.size() && path[key.size()] != u'\\')
        return false;
    return QStringView(path).left(key.size()).compare(key, Qt::CaseInsensitive) == 0;
}

// True for a header path of printable ASCII whose only backslashes are the
// doubled separators between non-empty names: it decodes to itself with the
// separators halved.
bool isSimpleKeyPath(std::string_view raw)
{
    bool atStart = true;
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c < 0x20 || c >= 0x7F)
            return false;
        if (c == '\\') {
            if (atStart || i + 2 >= raw.size() || raw[i + 1] != '\\' || raw[i + 2] == '\\')
                return false;
            ++i;
            atStart = true;
            continue;
        }
        atStart = false;
    }
    return !atStart || raw.empty();
}

} // namespace registry

} // namespace quillon
