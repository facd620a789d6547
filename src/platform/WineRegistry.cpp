#include "platform/WineRegistry.h"

#include "util/Error.h"
#include "util/SafeFile.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillon {

// One value line of a section (with its continuation lines), as offsets
// into the file's bytes. Nothing is decoded until it is asked for.
struct RegistryHive::ValueLine {
    size_t begin = 0;      // first byte of the line
    size_t nameBegin = 0;  // the escaped name, between its quotes
    size_t nameEnd = 0;
    bool isDefault = false;  // "@="
    size_t dataBegin = 0;  // first byte after "=" and the blanks around it
    size_t end = 0;        // end of the value's last line, before its CR LF or LF
};

struct RegistryHive::Section {
    size_t begin = 0;      // first byte of the header line
    size_t body = 0;       // first byte after the header line
    size_t end = 0;        // first byte of the next header line (good or bad), or the file's end
    size_t nameBegin = 0;  // the escaped key path between "[" and "]"
    size_t nameEnd = 0;
    // Nearly every header is printable ASCII whose only backslashes are the
    // doubled separators; its path is then compared on the bytes, and
    // decoded only when asked for. Any other header is decoded at once.
    bool simple = false;
    QString path;  // key names joined by single "\", empty names dropped (when not simple)
};

// The file's keys: where each section lies. Value lines are read from a
// section only when its key is asked for.
struct RegistryHive::Index {
    std::vector<Section> sections;
};

struct RegistryHive::KeyValues {
    struct Entry {
        QString name;
        ValueLine line;
        const Section* section = nullptr;
    };
    std::vector<Entry> entries;   // every good value line of the key, in file order
    QStringList names;            // each name once, in order of first appearance
    QHash<QString, size_t> last;  // case-folded name -> its last entry
};

namespace {

constexpr size_t kNone = std::string::npos;
// A hive larger than this is taken for damaged rather than read.
constexpr off_t kMaxHiveSize = off_t(512) << 20;
const char* const kTooLarge = "it is larger than 512 MB";
// How long a writer waits for another one to finish before it gives up.
constexpr std::chrono::seconds kLockPatience{5};

// The innermost HiveReuse of this thread, if any.
thread_local HiveReuse* t_reuse = nullptr;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    return unsigned(c - 'A' + 10);
}

// The lines of the file as Wine's loader sees them: up to LF, and a NUL byte
// ends the line's text early (the loader works on C strings).
struct Line {
    size_t begin = 0;
    size_t textEnd = 0;  // end of the text: the LF, the end of the file or a NUL
    size_t end = 0;      // the LF or the end of the file
};

Line lineAt(const std::string& s, size_t pos)
{
    Line l;
    l.begin = pos;
    const void* nl = std::memchr(s.data() + pos, '\n', s.size() - pos);
    l.end = nl ? size_t(static_cast<const char*>(nl) - s.data()) : s.size();
    const void* nul = std::memchr(s.data() + pos, '\0', l.end - pos);
    l.textEnd = nul ? size_t(static_cast<const char*>(nul) - s.data()) : l.end;
    return l;
}

size_t skipBlanks(const std::string& s, size_t p, size_t end)
{
    while (p < end && isBlank(s[p]))
        ++p;
    return p;
}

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
            case 'a': simple = u'\a'; break;
            case 'b': simple = u'\b'; break;
            case 'e': simple = 0x1B; break;
            case 'f': simple = u'\f'; break;
            case 'n': simple = u'\n'; break;
            case 'r': simple = u'\r'; break;
            case 't': simple = u'\t'; break;
            case 'v': simple = u'\v'; break;
            default: break;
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

// How the data after "=" is written.
enum class DataForm { String, Dword, Hex };
struct DataType {
    uint32_t type;
    DataForm form;
    size_t length;  // of the type prefix, the opening quote of a text included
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
        {"\"", RegType::Sz, DataForm::String},         {"str:\"", RegType::Sz, DataForm::String},
        {"str(2):\"", RegType::ExpandSz, DataForm::String}, {"str(7):\"", RegType::MultiSz, DataForm::String},
        {"hex:", RegType::Binary, DataForm::Hex},        {"dword:", RegType::Dword, DataForm::Dword},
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
    size_t end = 0;   // end of the last line taken, before CR LF or LF
    size_t next = 0;  // first byte after the last line taken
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
                return r;  // continued at the end of the file: there is no next line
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
    b.reserve(qsizetype(u.size() * 2));
    for (char16_t c : u) {
        b.append(char(c & 0xFF));
        b.append(char(c >> 8));
    }
    return b;
}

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

bool isAsciiHexDigit(char16_t c)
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
            std::snprintf(buf, sizeof buf, isAsciiHexDigit(next) ? "\\x%04x" : "\\x%x", unsigned(c));
            out += buf;
        } else if (c < 32) {
            if (escapes[c] != '.') {
                out += '\\';
                out += escapes[c];
            } else {
                std::snprintf(buf, sizeof buf, (next >= u'0' && next <= u'7') ? "\\%03o" : "\\%o", unsigned(c));
                out += buf;
            }
        } else {
            if (c == '\\' || c == quote1 || c == quote2)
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

RegistryHive::FileIdentity identityFromStat(const struct stat& st)
{
    RegistryHive::FileIdentity id;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = uint64_t(st.st_size);
    id.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// Reads the whole file open as fd into out, from its start; an empty text
// when it worked, else why not (for the user).
std::string readWholeFile(int fd, std::string& out, RegistryHive::FileIdentity& id)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::strerror(errno);
    id = identityFromStat(st);
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (!S_ISREG(st.st_mode))
        return "it is not a plain file";
    if (st.st_size > kMaxHiveSize)
        return kTooLarge;
    // One byte more than the file holds, so that its end shows without
    // growing the buffer; the file may still grow or shrink meanwhile.
    out.resize(size_t(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        if (got == out.size())
            out.resize(out.size() * 2);
        const ssize_t n = ::pread(fd, out.data() + got, out.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::strerror(errno);
        if (n == 0)
            break;
        got += size_t(n);
        if (off_t(got) > kMaxHiveSize)
            return kTooLarge;
    }
    out.resize(got);
    return {};
}

std::string problemText(const std::string& path, const std::string& reason)
{
    return formatMessage("Cannot read the registry file %s: %s", {path, reason});
}

// Why a file that starts with these bytes, which the parser refused, is no
// registry file.
std::string notRegistryReason(std::string_view start)
{
    if (start.empty())
        return "it is empty";
    // What regedit exports: UTF-16 text after a byte-order mark.
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF")
        return "it is UTF-16 text, not a Wine registry file";
    return "it is not a Wine registry file (its first line is not \"WINE REGISTRY Version 2\")";
}

// Reads the value line l, whose first non-blank character (at p) is a
// quote or "@", with the lines its hex data goes on to. False when Wine
// would skip the line; next is the first line after it either way.
bool readValueLine(const std::string& s, const Line& l, size_t p, RegistryHive::ValueLine& v, size_t& next)
{
    next = l.end < s.size() ? l.end + 1 : s.size();
    v.begin = l.begin;
    size_t q = kNone;
    if (s[p] == '@') {
        v.isDefault = true;
        v.nameBegin = v.nameEnd = p;
        q = p + 1;
    } else {
        const size_t close = skipEscaped(s, p + 1, l.textEnd, '"');
        if (close == kNone)
            return false;
        v.nameBegin = p + 1;
        v.nameEnd = close;
        q = close + 1;
    }
    q = skipBlanks(s, q, l.textEnd);
    if (q >= l.textEnd || s[q] != '=')
        return false;
    v.dataBegin = skipBlanks(s, q + 1, l.textEnd);
    v.end = (l.end > l.begin && s[l.end - 1] == '\r') ? l.end - 1 : l.end;
    const auto type = dataTypeAt(s, v.dataBegin, l.textEnd);
    if (!type)
        return false;
    if (type->form != DataForm::Hex)
        return true;
    // The lines the hex list went on to are used up, even when the data
    // turns out to be malformed.
    const HexScan h = scanHexData(s, v.dataBegin + type->length, l, nullptr);
    v.end = h.end;
    next = h.next;
    return h.ok;
}

// s with the bytes [from, to) replaced by text.
std::string spliced(const std::string& s, size_t from, size_t to, const std::string& text)
{
    std::string out;
    out.reserve(s.size() - (to - from) + text.size());
    out.append(s, 0, from);
    out.append(text);
    out.append(s, to, std::string::npos);
    return out;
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

} // namespace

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

HiveFile RegistryHive::readOpenFile(int fd, const std::string& path)
{
    std::string bytes;
    FileIdentity id;
    const std::string reason = readWholeFile(fd, bytes, id);
    if (!reason.empty())
        return {nullptr, problemText(path, reason)};
    const std::string start = bytes.substr(0, 2);
    auto hive = parse(std::move(bytes));
    if (!hive)
        return {nullptr, problemText(path, notRegistryReason(start))};
    hive->m_identity = id;
    return {std::make_shared<const RegistryHive>(std::move(*hive)), {}};
}

HiveFile RegistryHive::read(const std::string& path)
{
    HiveReuse* reuse = t_reuse;
    if (reuse) {
        const auto now = identityOf(path);
        for (const HiveReuse::Kept& kept : reuse->m_kept)
            if (now && kept.path == path && kept.identity == *now)
                return kept.file;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // No file: a registry without this hive, which is no fault.
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return {nullptr, problemText(path, std::strerror(errno))};
    }
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    HiveFile file = readOpenFile(fd, path);
    ::close(fd);
    if (reuse && known) {
        const FileIdentity id = identityFromStat(st);
        auto kept = std::find_if(reuse->m_kept.begin(), reuse->m_kept.end(),
                                 [&](const HiveReuse::Kept& k) { return k.path == path; });
        if (kept == reuse->m_kept.end())
            reuse->m_kept.push_back({path, id, file});
        else
            *kept = {path, id, file};
    }
    return file;
}

std::optional<RegistryHive> RegistryHive::load(const std::string& path)
{
    const HiveFile file = read(path);
    if (!file.hive)
        return std::nullopt;
    return *file.hive;
}

std::optional<RegistryHive::FileIdentity> RegistryHive::identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return identityFromStat(st);
}

std::optional<RegistryHive> RegistryHive::parse(std::string bytes)
{
    RegistryHive hive;
    hive.m_bytes = std::move(bytes);
    hive.m_decoded = std::make_shared<std::vector<std::pair<QString, std::shared_ptr<KeyValues>>>>();
    const std::string& s = hive.m_bytes;
    auto index = std::make_shared<Index>();
    std::vector<Section>& sections = index->sections;
    sections.reserve(s.size() / 160);

    Line first = lineAt(s, 0);
    std::string_view header(s.data(), first.textEnd);
    if (!header.empty() && header.back() == '\r') {
        header.remove_suffix(1);
        hive.m_crlf = true;
    }
    if (header != "WINE REGISTRY Version 2")
        return std::nullopt;

    bool inSection = false;  // the lines belong to the last section
    size_t pos = first.end < s.size() ? first.end + 1 : s.size();
    while (pos < s.size()) {
        const Line l = lineAt(s, pos);
        size_t next = l.end < s.size() ? l.end + 1 : s.size();
        const size_t p = skipBlanks(s, l.begin, l.textEnd);
        const char c = p < l.textEnd ? s[p] : '\0';
        if (c == '[') {
            // A new key. A header that cannot be read drops the values
            // after it, up to the next good header.
            if (inSection)
                sections.back().end = l.begin;
            inSection = false;
            const size_t close = skipEscaped(s, p + 1, l.textEnd, ']');
            if (close != kNone) {
                Section sec;
                sec.begin = l.begin;
                sec.body = next;
                sec.nameBegin = p + 1;
                sec.nameEnd = close;
                sec.simple = isSimpleKeyPath(std::string_view(s.data() + sec.nameBegin, close - sec.nameBegin));
                if (!sec.simple) {
                    std::u16string raw;
                    decodeEscaped(s, sec.nameBegin, close + 1, ']', raw);
                    sec.path = normalizeKeyPath(raw);
                }
                sections.push_back(std::move(sec));
                inSection = true;
            }
        } else if ((c == '"' || c == '@') && inSection) {
            // Only for its continuation lines, which may look like anything.
            ValueLine v;
            readValueLine(s, l, p, v, next);
        }
        pos = next;
    }
    if (inSection)
        sections.back().end = s.size();
    hive.m_index = std::move(index);
    return hive;
}

size_t RegistryHive::scanSection(const Section& sec, std::vector<ValueLine>* values) const
{
    const std::string& s = m_bytes;
    size_t contentNext = sec.body;
    size_t pos = sec.body;
    while (pos < sec.end) {
        const Line l = lineAt(s, pos);
        size_t next = l.end < s.size() ? l.end + 1 : s.size();
        const size_t p = skipBlanks(s, l.begin, l.textEnd);
        const char c = p < l.textEnd ? s[p] : '\0';
        if (c == '"' || c == '@') {
            ValueLine v;
            if (readValueLine(s, l, p, v, next)) {
                if (values)
                    values->push_back(v);
                contentNext = next;
            }
        } else if (c == '#') {
            contentNext = next;
        }
        pos = next;
    }
    return contentNext;
}

QString RegistryHive::sectionPath(const Section& sec) const
{
    if (!sec.simple)
        return sec.path;
    QString path = QString::fromLatin1(m_bytes.data() + sec.nameBegin, qsizetype(sec.nameEnd - sec.nameBegin));
    path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return path;
}

namespace {

// Compares key paths with sections: on the raw bytes for simple headers,
// on the decoded path for the others.
class KeyMatcher {
public:
    enum Match { None, Same, Leads };

    explicit KeyMatcher(const QString& key) : m_key(key)
    {
        m_ascii = std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
        if (m_ascii)
            for (QChar c : key) {
                m_raw += char(c.unicode());
                if (c == u'\\')
                    m_raw += '\\';
            }
    }

    Match match(const std::string& s, const RegistryHive::Section& sec) const
    {
        if (!sec.simple) {
            if (samePath(sec.path, m_key))
                return Same;
            return keyLeads(m_key, sec.path) ? Leads : None;
        }
        if (!m_ascii)
            return None;
        const size_t length = sec.nameEnd - sec.nameBegin;
        const size_t k = m_raw.size();
        if (length < k || !asciiEqualIgnoringCase(s.data() + sec.nameBegin, m_raw.data(), k))
            return None;
        if (length == k)
            return Same;
        return length > k + 1 && s[sec.nameBegin + k] == '\\' ? Leads : None;
    }

private:
    static bool asciiEqualIgnoringCase(const char* a, const char* b, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z')
                x = char(x + 32);
            if (y >= 'A' && y <= 'Z')
                y = char(y + 32);
            if (x != y)
                return false;
        }
        return true;
    }

    QString m_key;
    bool m_ascii = false;
    std::string m_raw;  // the key as a simple header writes it
};

} // namespace

std::vector<const RegistryHive::Section*> RegistryHive::sectionsOf(const QString& key) const
{
    std::vector<const Section*> out;
    const KeyMatcher matcher(key);
    for (const Section& sec : m_index->sections)
        if (matcher.match(m_bytes, sec) == KeyMatcher::Same)
            out.push_back(&sec);
    return out;
}

const RegistryHive::KeyValues& RegistryHive::valuesOf(const QString& key) const
{
    const QString folded = key.toCaseFolded();
    for (const auto& [k, v] : *m_decoded)
        if (k == folded)
            return *v;
    auto values = std::make_shared<KeyValues>();
    std::vector<ValueLine> lines;
    for (const Section* sec : sectionsOf(key)) {
        lines.clear();
        scanSection(*sec, &lines);
        for (const ValueLine& line : lines) {
            // The data is decoded only when the value is asked for: a key
            // may hold huge values that nobody reads.
            auto decoded = decodeName(m_bytes, line);
            if (!decoded || !dataWellFormed(m_bytes, line))
                continue;
            const QString name = decoded->toCaseFolded();
            const auto seen = values->last.constFind(name);
            if (seen == values->last.cend())
                values->names.append(*decoded);
            values->last.insert(name, values->entries.size());
            values->entries.push_back({std::move(*decoded), line, sec});
        }
    }
    m_decoded->emplace_back(folded, values);
    return *values;
}

bool RegistryHive::keyExists(const QStringList& path) const
{
    const QString key = joinKeyPath(path);
    if (key.isEmpty())
        return true;
    const KeyMatcher matcher(key);
    for (const Section& sec : m_index->sections)
        if (matcher.match(m_bytes, sec) != KeyMatcher::None)
            return true;
    return false;
}

QStringList RegistryHive::valueNames(const QStringList& path) const
{
    const QString key = joinKeyPath(path);
    if (key.isEmpty())
        return {};
    return valuesOf(key).names;
}

std::optional<RegistryValue> RegistryHive::value(const QStringList& path, const QString& name) const
{
    const QString key = joinKeyPath(path);
    if (key.isEmpty())
        return std::nullopt;
    const KeyValues& values = valuesOf(key);
    const auto it = values.last.constFind(name.toCaseFolded());
    if (it == values.last.cend())
        return std::nullopt;
    return decodeData(m_bytes, values.entries[*it].line);
}

std::optional<std::string> RegistryHive::withStringValue(const QStringList& path, const QString& name,
                                                         const QString& text, std::time_t now) const
{
    const QString key = joinKeyPath(path);
    if (key.isEmpty())
        return std::nullopt;
    const std::string& s = m_bytes;
    const std::string nl = m_crlf ? "\r\n" : "\n";
    const std::string data = "\"" + escapeText(text, '"', '"') + "\"";
    const std::string line = (name.isEmpty() ? std::string("@") : "\"" + escapeText(name, '"', '"') + "\"") + "=" + data;

    const auto sections = sectionsOf(key);
    if (!sections.empty()) {
        // The value's last good line, when it has one, gets the new data.
        const KeyValues& values = valuesOf(key);
        const auto it = values.last.constFind(name.toCaseFolded());
        if (it != values.last.cend()) {
            const ValueLine& target = values.entries[*it].line;
            return spliced(s, target.dataBegin, target.end, data);
        }

        // Otherwise a new line in the last section of the key, where Wine's
        // order of names puts it.
        const Section* sec = sections.back();
        size_t at = scanSection(*sec, nullptr);
        for (const KeyValues::Entry& e : values.entries) {
            if (e.section != sec)
                continue;
            if (compareValueNames(e.name, name) > 0) {
                at = e.line.begin;
                break;
            }
        }
        if (at >= s.size() && !s.empty() && s.back() != '\n')
            return spliced(s, s.size(), s.size(), nl + line);
        return spliced(s, at, at, line + nl);
    }

    // A key that exists only as the leading part of its subkeys' paths gets a
    // section of its own, placed before its first subkey's section.
    const KeyMatcher matcher(key);
    for (const Section& sec : m_index->sections) {
        if (matcher.match(s, sec) == KeyMatcher::None)
            continue;
        const QString stored = sectionPath(sec).left(key.size());
        const unsigned long long filetime =
            (static_cast<unsigned long long>(now) + 11644473600ull) * 10000000ull;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "] %u", static_cast<unsigned>(now));
        char time[64];
        std::snprintf(time, sizeof time, "#time=%x%08x", static_cast<unsigned>(filetime >> 32),
                      static_cast<unsigned>(filetime & 0xFFFFFFFFu));
        const std::string block = "[" + escapeText(stored, '[', ']') + stamp + nl + time + nl + line + nl + nl;
        return spliced(s, sec.begin, sec.begin, block);
    }
    return std::nullopt;
}

HiveReuse::HiveReuse() : m_outer(t_reuse)
{
    t_reuse = this;
}

HiveReuse::~HiveReuse()
{
    t_reuse = m_outer;
}

namespace {

// The exclusive lock on a hive file that a writer holds from before it reads
// the file until its new file is in place. The lock sits on the file that
// was opened: when, once it is held, the path names another file (a writer
// that went first has renamed its new file into place meanwhile), that one
// is opened and locked instead.
class HiveWriteLock {
public:
    HiveWriteLock() = default;
    ~HiveWriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HiveWriteLock(const HiveWriteLock&) = delete;
    HiveWriteLock& operator=(const HiveWriteLock&) = delete;

    // False when path names no plain file or another writer keeps the lock
    // longer than kLockPatience.
    bool acquire(const std::string& path)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + kLockPatience;
        std::chrono::milliseconds pause{1};
        for (;;) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return false;
            struct stat held {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                return false;
            }
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
                    ::close(fd);
                    return false;
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(16));
            }
            struct stat named {};
            if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                ::fstat(fd, &held) == 0) {
                m_fd = fd;
                m_identity = identityFromStat(held);
                return true;
            }
            ::close(fd);
            if (Clock::now() >= deadline)
                return false;
        }
    }

    int fd() const { return m_fd; }
    // The locked file as it is now.
    const RegistryHive::FileIdentity& identity() const { return m_identity; }

private:
    int m_fd = -1;
    RegistryHive::FileIdentity m_identity;
};

} // namespace

RegistryContext::RegistryContext(const WinePrefix& prefix, RegistryRoot root, RegistryView view)
    : m_prefix(prefix), m_root(root)
{
    m_redirect = root == RegistryRoot::LocalMachine && view == RegistryView::Wow64 &&
                 prefix.arch() == WinePrefix::Arch::Win64;
}

std::string RegistryContext::hivePath() const
{
    return m_root == RegistryRoot::CurrentUser ? m_prefix.userRegPath() : m_prefix.systemRegPath();
}

const RegistryHive* RegistryContext::hive() const
{
    if (!m_loaded) {
        m_file = RegistryHive::read(hivePath());
        m_loaded = true;
    }
    return m_file.hive.get();
}

const std::string& RegistryContext::hiveProblem() const
{
    hive();
    return m_file.problem;
}

QStringList RegistryContext::filePath() const
{
    QStringList path = m_path;
    if (m_redirect && path.size() >= 2 && path[0].compare(u"Software", Qt::CaseInsensitive) == 0 &&
        path[1].compare(u"Wow6432Node", Qt::CaseInsensitive) != 0)
        path.insert(1, QStringLiteral("Wow6432Node"));
    return path;
}

QString RegistryContext::keyPath() const
{
    return m_open ? filePath().join(u'\\') : QString();
}

bool RegistryContext::openKey(const QString& name)
{
    QStringList path = m_open ? m_path : QStringList();
    for (const QString& part : name.split(u'\\', Qt::SkipEmptyParts))
        path.append(part);
    m_path = path;
    const RegistryHive* h = hive();
    m_open = h && h->keyExists(filePath());
    if (!m_open)
        m_path.clear();
    return m_open;
}

void RegistryContext::closeKey()
{
    m_open = false;
    m_path.clear();
}

QStringList RegistryContext::valueNames() const
{
    const RegistryHive* h = m_open ? hive() : nullptr;
    return h ? h->valueNames(filePath()) : QStringList();
}

std::optional<RegistryValue> RegistryContext::queryValue(const QString& name) const
{
    const RegistryHive* h = m_open ? hive() : nullptr;
    return h ? h->value(filePath(), name) : std::nullopt;
}

bool RegistryContext::setStringValue(const QString& name, const QString& text)
{
    if (!m_open || m_path.isEmpty())
        return false;
    // A running wineserver would write its own copy of the registry over
    // the change.
    if (m_prefix.serverRunning())
        return false;
    const std::string file = hivePath();
    HiveWriteLock lock;
    if (!lock.acquire(file))
        return false;
    // The file as it is now that no other writer can replace it: the copy
    // read when the key was opened when the file is still that one (same
    // inode, size and time stamps), else a fresh read.
    hive();
    std::shared_ptr<const RegistryHive> base = m_file.hive;
    if (!base || !(base->identity() == lock.identity())) {
        base = RegistryHive::readOpenFile(lock.fd(), file).hive;
        if (!base)
            return false;
    }
    const auto bytes = base->withStringValue(filePath(), name, text, std::time(nullptr));
    // No flush: the rename alone guarantees that readers, and a process
    // killed mid-write, see the old file or the new one (Wine saves the
    // registry the same way), and flushing a 2 MB file at every keystroke
    // would cost more than the whole rest of the write.
    if (!bytes || !replaceFileContents(file, *bytes, ReplaceOptions{.flush = false, .mustExist = true}))
        return false;
    // Later reads in this context see the file as written.
    m_file = {};
    m_loaded = false;
    return true;
}

} // namespace quillon
