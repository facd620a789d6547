#include "platform/RegistryParts.h"

namespace quillon {

using namespace registry;

namespace {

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

} // namespace

std::optional<std::string> RegistryHive::withStringValue(const QStringList& path, const QString& name,
                                                         const QString& text, std::time_t now, bool createKey) const
{
    const QString key = joinKeyPath(path);
    if (key.isEmpty())
        return std::nullopt;
    const std::string& s = m_bytes;
    const std::string nl = m_crlf ? "\r\n" : "\n";
    const std::string data = "\"" + escapeText(text, '"', '"') + "\"";
    const std::string line =
        (name.isEmpty() ? std::string("@") : "\"" + escapeText(name, '"', '"') + "\"") + "=" + data;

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
    auto block = [&](const QString& stored) {
        const unsigned long long filetime = (static_cast<unsigned long long>(now) + 11644473600ull) * 10000000ull;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "] %u", static_cast<unsigned>(now));
        const std::string time = "#time=" + hexText(filetime >> 32, 1, HexDigits::Lower) +
                                 hexText(filetime & 0xFFFFFFFFu, 8, HexDigits::Lower);
        return "[" + escapeText(stored, '[', ']') + stamp + nl + time + nl + line + nl;
    };
    const KeyMatcher matcher(key);
    for (const Section& sec : m_index->sections) {
        if (matcher.match(s, sec) == KeyMatcher::None)
            continue;
        return spliced(s, sec.begin, sec.begin, block(sectionPath(sec).left(key.size())) + nl);
    }
    // A new key, when asked for, goes at the end of the file: Wine's
    // loader takes keys in any order and writes them sorted next time.
    if (createKey && path.size() > 1 && keyExists(path.mid(0, path.size() - 1))) {
        std::string lead = s.empty() || s.back() == '\n' ? std::string() : nl;
        return spliced(s, s.size(), s.size(), lead + nl + block(key));
    }
    return std::nullopt;
}

std::optional<std::string> RegistryHive::withoutValue(const QStringList& path, const QString& name) const
{
    const QString key = joinKeyPath(path);
    if (key.isEmpty() || !keyExists(path))
        return std::nullopt;
    const std::string& s = m_bytes;
    const QString folded = name.toCaseFolded();
    // Every line of the value goes, the ones Wine's loader would take and
    // the repeated ones before them, each with its line end.
    std::vector<std::pair<size_t, size_t>> cuts;
    for (const KeyValues::Entry& e : valuesOf(key).entries) {
        if (e.name.toCaseFolded() != folded)
            continue;
        size_t end = e.line.end;
        while (end < s.size() && s[end] != '\n')
            ++end;
        if (end < s.size())
            ++end;
        cuts.emplace_back(e.line.begin, end);
    }
    std::string out;
    out.reserve(s.size());
    size_t at = 0;
    for (const auto& [from, to] : cuts) {
        out.append(s, at, from - at);
        at = to;
    }
    out.append(s, at, std::string::npos);
    return out;
}

} // namespace quillon
