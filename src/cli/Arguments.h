#pragma once
// The one reader of a command's arguments: its flags, its options that take
// a value, and the other arguments in order. "-" alone is an argument (it
// names standard input or output to some tools), anything else starting
// with "-" is an option.

#include "cli/Command.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::cli {

struct ValueOption {
    std::string_view name; // "--path"
    std::string_view what; // what it needs, for the usage error: "a folder"
};

struct ArgumentRules {
    std::vector<std::string_view> flags;   // "--json"
    std::vector<ValueOption> valueOptions; // each takes the next argument
};

class Arguments {
public:
    // Throws UsageError "unknown option 'X'" or "X needs <what>".
    Arguments(const std::vector<std::string>& args, const ArgumentRules& rules);

    bool has(std::string_view flag) const;
    // Every value given to option, in order.
    std::vector<std::string> values(std::string_view option) const;
    // The last value given to option.
    std::optional<std::string> value(std::string_view option) const;
    const std::vector<std::string>& positional() const { return m_positional; }
    // The one FILE of a command that takes nothing else; throws UsageError
    // "no file given" or "too many arguments".
    const std::string& onlyFile() const;
    // The arguments other than options of a command that takes the ones
    // named in required ("file", "unit", ...), then optional ones up to
    // most in all; throws UsageError "too many arguments", or "no NAME
    // given" for the first required one missing (an empty FILE is none).
    const std::vector<std::string>& expect(std::initializer_list<std::string_view> required, size_t most) const;

private:
    std::vector<std::string> m_flags;
    std::vector<std::pair<std::string, std::string>> m_values; // option, value
    std::vector<std::string> m_positional;
};

} // namespace quillon::cli
