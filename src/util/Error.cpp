/*
 * Builds the texts in which failures and messages reach the user. Each function returns a new
 * string and keeps no state between calls.
 */
#include "util/Error.h"

namespace quillon {

std::string failureText(const Failure& failure, std::string_view lineBreak)
{
    if (failure.cause.empty())
        return failure.what;
    std::string text = failure.what;
    text += lineBreak;
    text += failure.cause;
    return text;
}

std::string errorBoxText(const std::string& message)
{
    std::string text = message;
    // The casts make a last byte of 0x80 or more, as in a UTF-8 letter, sort after "." even where
    // char is signed.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string formatMessage(std::string_view pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(pattern.size() + 64);
    auto arg = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Once the arguments run out, a further "%s" stays as written. Inserted text is not
        // scanned again.
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
            out.append(*arg++);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace quillon
