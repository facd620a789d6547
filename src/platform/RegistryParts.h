#pragma once
// The parts of the registry reader and writer that its files share: the
// records the hive index keeps, the line reader, and the helpers of the
// text form. Not for use outside src/platform/Registry*.cpp.

#include "platform/RegistryHive.h"
#include "util/AsciiText.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// One value line of a section (with its continuation lines), as offsets
// into the file's bytes. Nothing is decoded until it is asked for.
struct RegistryHive::ValueLine {
    size_t begin = 0;     // first byte of the line
    size_t nameBegin = 0; // the escaped name, between its quotes
    size_t nameEnd = 0;
    bool isDefault = false; // "@="
    size_t dataBegin = 0;   // first byte after "=" and the blanks around it
    size_t end = 0;         // end of the value's last line, before its CR LF or LF
};

struct RegistryHive::Section {
    size_t begin = 0;     // first byte of the header line
    size_t body = 0;      // first byte after the header line
    size_t end = 0;       // first byte of the next header line (good or bad), or the file's end
    size_t nameBegin = 0; // the escaped key path between "[" and "]"
    size_t nameEnd = 0;
    // Nearly every header is printable ASCII whose only backslashes are the
    // doubled separators; its path is then compared on the bytes, and
    // decoded only when asked for. Any other header is decoded at once.
    bool simple = false;
    QString path; // key names joined by single "\", empty names dropped (when not simple)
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
    std::vector<Entry> entries;  // every good value line of the key, in file order
    QStringList names;           // each name once, in order of first appearance
    QHash<QString, size_t> last; // case-folded name -> its last entry
};

namespace registry {

constexpr size_t kNone = std::string::npos;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of a character already known to be a hexadecimal digit.
inline unsigned hexValue(char c)
{
    return static_cast<unsigned>(hexDigitValue(static_cast<unsigned char>(c)));
}

// The lines of the file as Wine's loader sees them: up to LF, and a NUL byte
// ends the line's text early (the loader works on C strings).
struct Line {
    size_t begin = 0;
    size_t textEnd = 0; // end of the text: the LF, the end of the file or a NUL
    size_t end = 0;     // the LF or the end of the file
};

inline Line lineAt(const std::string& s, size_t pos)
{
    Line l;
    l.begin = pos;
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a search, nothing is copied
    const void* nl = std::memchr(s.data() + pos, '\n', s.size() - pos);
    l.end = nl ? size_t(static_cast<const char*>(nl) - s.data()) : s.size();
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): looks for a NUL inside the line
    const void* nul = std::memchr(s.data() + pos, '\0', l.end - pos);
    l.textEnd = nul ? size_t(static_cast<const char*>(nul) - s.data()) : l.end;
    return l;
}

inline size_t skipBlanks(const std::string& s, size_t p, size_t end)
{
    while (p < end && isBlank(s[p]))
        ++p;
    return p;
}

// Text and escapes (RegistryText.cpp).
size_t skipEscaped(const std::string& s, size_t p, size_t end, char endChar);
size_t decodeEscaped(const std::string& s, size_t p, size_t end, char endChar, std::u16string& out);
QString toQString(const std::u16string& u);
QString normalizeKeyPath(const std::u16string& raw);
QString joinKeyPath(const QStringList& path);
int compareValueNames(const QString& a, const QString& b);
std::string escapeText(const QString& text, char quote1, char quote2);
bool samePath(const QString& a, const QString& b);
bool keyLeads(const QString& key, const QString& path);
bool isSimpleKeyPath(std::string_view raw);

// Value lines and their data (RegistryValueData.cpp).
// A value line as read: the line, or why Wine's loader skips it (Malformed,
// at the line's offset); next is the first line after it either way.
struct ValueLineRead {
    Result<RegistryHive::ValueLine> line;
    size_t next = 0;
};
ValueLineRead readValueLine(const std::string& s, const Line& l, size_t p);
std::optional<QString> decodeName(const std::string& s, const RegistryHive::ValueLine& v);
bool dataWellFormed(const std::string& s, const RegistryHive::ValueLine& v);
std::optional<RegistryValue> decodeData(const std::string& s, const RegistryHive::ValueLine& v);

// Compares key paths with sections: on the raw bytes for simple headers,
// on the decoded path for the others.
class KeyMatcher {
public:
    enum Match { None, Same, Leads };

    explicit KeyMatcher(const QString& key) : m_key(key)
    {
        m_ascii =
            std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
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
        if (length < k || !sameAsciiIgnoringCase(std::string_view(s).substr(sec.nameBegin, k), m_raw))
            return None;
        if (length == k)
            return Same;
        return length > k + 1 && s[sec.nameBegin + k] == '\\' ? Leads : None;
    }

private:
    QString m_key;
    bool m_ascii = false;
    std::string m_raw; // the key as a simple header writes it
};

} // namespace registry

} // namespace quillon
