/*
 * Sorts a command's arguments into flags, option values and positionals in one pass of the
 * constructor. The accessors then only search those lists, so an unknown option or a missing value
 * is reported before a command asks for anything.
 */
#include "cli/Arguments.h"

#include <algorithm>

namespace quillon::cli {

Arguments::Arguments(const std::vector<std::string>& args, const ArgumentRules& rules)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An empty argument is kept as a positional too, and expect refuses it in first place.
        if (a.size() < 2 || a[0] != '-') {
            m_positional.push_back(a);
            continue;
        }
        if (std::find(rules.flags.begin(), rules.flags.end(), a) != rules.flags.end()) {
            m_flags.push_back(a);
            continue;
        }
        const auto option = std::find_if(rules.valueOptions.begin(), rules.valueOptions.end(),
                                         [&](const ValueOption& o) { return o.name == a; });
        if (option == rules.valueOptions.end())
            throw UsageError{"unknown option '" + a + "'"};
        if (i + 1 >= args.size())
            throw UsageError{a + " needs " + std::string(option->what)};
        // The next argument is taken whatever it looks like: "--path --json" gives --path the
        // value "--json", and ++i keeps it from being read as a flag.
        m_values.emplace_back(a, args[++i]);
    }
}

bool Arguments::has(std::string_view flag) const
{
    return std::find(m_flags.begin(), m_flags.end(), flag) != m_flags.end();
}

std::vector<std::string> Arguments::values(std::string_view option) const
{
    std::vector<std::string> out;
    for (const auto& [name, value] : m_values)
        if (name == option)
            out.push_back(value);
    return out;
}

std::optional<std::string> Arguments::value(std::string_view option) const
{
    // No early exit: a later value overwrites an earlier one.
    std::optional<std::string> out;
    for (const auto& [name, value] : m_values)
        if (name == option)
            out = value;
    return out;
}

const std::string& Arguments::onlyFile() const
{
    return expect({"file"}, 1).front();
}

const std::vector<std::string>& Arguments::expect(std::initializer_list<std::string_view> required, size_t most) const
{
    if (m_positional.size() > most)
        throw UsageError{"too many arguments"};
    size_t i = 0;
    for (const std::string_view name : required) {
        // Only the first positional is refused for being empty; an empty later one counts as
        // given.
        if (i >= m_positional.size() || (i == 0 && m_positional[0].empty()))
            throw UsageError{"no " + std::string(name) + " given"};
        ++i;
    }
    return m_positional;
}

} // namespace quillon::cli
