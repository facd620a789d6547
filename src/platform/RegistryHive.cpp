/*
 * Indexes the text of one registry hive and answers questions about its keys and values. Parsing
 * makes one pass that records where each section lies, as offsets into the kept bytes, and leaves
 * the value lines unread. A lookup joins its path into one key string, finds the sections that
 * match it, and reads their value lines the first time the key is asked about. The resulting name
 * table is kept in a list that const methods fill, while the data itself is decoded anew on each
 * request.
 */
#include "platform/RegistryParts.h"

namespace quillon {

using namespace registry;

std::optional<RegistryHive> RegistryHive::parse(std::string bytes)
{
    RegistryHive hive;
    hive.m_bytes = std::move(bytes);
    // Held through a pointer so that const lookups can add to it; copies of the hive share the
    // same table.
    hive.m_decoded = std::make_shared<std::vector<std::pair<QString, std::shared_ptr<KeyValues>>>>();
    const std::string& s = hive.m_bytes;
    auto index = std::make_shared<Index>();
    std::vector<Section>& sections = index->sections;
    sections.reserve(s.size() / 160);

    Line first = lineAt(s, 0);
    std::string_view header(s.data(), first.textEnd);
    // Only the first line decides whether the file counts as CR LF. One CR is taken off, then the
    // rest must equal the signature exactly, so an empty file or a trailing blank fails.
    if (!header.empty() && header.back() == '\r') {
        header.remove_suffix(1);
        hive.m_crlf = true;
    }
    if (header != "WINE REGISTRY Version 2")
        return std::nullopt;

    bool inSection = false; // the lines belong to the last section
    size_t pos = first.end < s.size() ? first.end + 1 : s.size();
    while (pos < s.size()) {
        const Line l = lineAt(s, pos);
        size_t next = l.end < s.size() ? l.end + 1 : s.size();
        const size_t p = skipBlanks(s, l.begin, l.textEnd);
        // A blank line, or one cut short by a NUL before any text, gives '\0' and so matches no
        // branch below.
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
            next = readValueLine(s, l, p).next;
        }
        pos = next;
    }
    if (inSection)
        sections.back().end = s.size();
    hive.m_index = std::move(index);
    return hive;
}

// Starts at the header's end, so a section without values returns its body offset. Blank lines,
// other text and malformed values are passed over without moving the result: a good value followed
// by two blank lines gives the offset of the first blank one.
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
            ValueLineRead read = readValueLine(s, l, p);
            next = read.next;
            if (read.line) {
                if (values)
                    values->push_back(*read.line);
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
    // A simple path is printable ASCII, so Latin-1 reads it unchanged and only the separators need
    // halving: the 14 bytes of Software\\Wine become 13 characters.
    QString path = QString::fromLatin1(m_bytes.data() + sec.nameBegin, qsizetype(sec.nameEnd - sec.nameBegin));
    path.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return path;
}

// A key may have several sections, spelled in different case. They come back in file order, which
// valuesOf relies on to let the later value win.
std::vector<const RegistryHive::Section*> RegistryHive::sectionsOf(const QString& key) const
{
    std::vector<const Section*> out;
    const KeyMatcher matcher(key);
    for (const Section& sec : m_index->sections)
        if (matcher.match(m_bytes, sec) == KeyMatcher::Same)
            out.push_back(&sec);
    return out;
}

// The returned reference outlives later additions to the table, since the table holds pointers and
// growing it does not move the KeyValues. An absent key is remembered too, as an empty entry.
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
            // Malformed lines are dropped before they can count as repeats, so a broken later line
            // does not hide an earlier good one.
            if (!decoded || !dataWellFormed(m_bytes, line))
                continue;
            const QString name = decoded->toCaseFolded();
            const auto seen = values->last.constFind(name);
            if (seen == values->last.cend())
                values->names.append(*decoded);
            // The size before the push is the index of the entry about to be added. With "Path"
            // and then "PATH", names holds just "Path", while last["path"] goes from 0 to 1.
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
    // A longer path counts as well: a section for Software\Wine\Drivers is enough to make
    // Software\Wine exist without a section of its own.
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

QStringList RegistryHive::subkeyNames(const QStringList& path) const
{
    const QString key = joinKeyPath(path);
    const KeyMatcher matcher(key);
    QStringList names;
    QStringList folded;
    for (const Section& sec : m_index->sections) {
        // The top of the hive skips the matcher, which looks for a separator right after the key
        // and would turn down a simple header such as Software when the key is empty.
        if (!key.isEmpty() && matcher.match(m_bytes, sec) != KeyMatcher::Leads)
            continue;
        const QString full = sectionPath(sec);
        const qsizetype from = key.isEmpty() ? 0 : key.size() + 1;
        if (from > full.size())
            continue;
        // For key Software and section Software\Wine\Drivers, from is 9 and cut is 13, which gives
        // Wine. Deeper sections thus also reveal direct subkeys that have no section themselves.
        qsizetype cut = full.indexOf(u'\\', from);
        if (cut < 0)
            cut = full.size();
        const QString name = full.mid(from, cut - from);
        if (name.isEmpty())
            continue;
        const QString f = name.toCaseFolded();
        if (!folded.contains(f)) {
            folded.append(f);
            names.append(name);
        }
    }
    return names;
}

// Upper case matters for the characters between the two letter ranges: "aB" sorts before "a_b"
// because B (0x42) is below the underscore (0x5F), though a lower-case b (0x62) would be above it.
int compareRegistryNames(const QString& a, const QString& b)
{
    return compareValueNames(a, b);
}

QStringList inRegistryOrder(QStringList names)
{
    // Names that differ only in case compare equal, and stability keeps them in the order given.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return compareValueNames(a, b) < 0; });
    return names;
}

} // namespace quillon
