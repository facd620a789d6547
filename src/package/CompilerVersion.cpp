#include "package/CompilerVersion.h"

#include "util/AsciiText.h"
#include "util/PathText.h"

namespace quillon {

namespace {

struct Product {
    int number;
    const char* text;
};

constexpr Product kProducts[] = {
    {30, "Delphi 3"},
    {40, "Delphi 4"},
    {50, "Delphi 5"},
    {60, "Delphi 6"},
    {70, "Delphi 7"},
    {90, "Delphi 2005"},
    {100, "Delphi 2006"},
    {110, "Delphi 2007"},
    {120, "Delphi 2009"},
    {140, "Delphi 2010"},
    {150, "Delphi XE"},
    {160, "Delphi XE2"},
    {170, "Delphi XE3"},
    {180, "Delphi XE4"},
    {190, "Delphi XE5"},
    {200, "Delphi XE6"},
    {210, "Delphi XE7"},
    {220, "Delphi XE8"},
    {230, "Delphi 10 Seattle"},
    {240, "Delphi 10.1 Berlin"},
    {250, "Delphi 10.2 Tokyo"},
    {260, "Delphi 10.3 Rio"},
    {270, "Delphi 10.4 Sydney"},
    {280, "Delphi 11 Alexandria"},
    {290, "Delphi 12 Athens"},
};

// The top byte of a compiled unit's magic, by product.
struct UnitFormat {
    uint8_t formatByte;
    int number;
    const char* text;
};

constexpr UnitFormat kUnitFormats[] = {
    {0x12, 100, "Delphi 2007"},        {0x14, 120, "Delphi 2009"},          {0x15, 140, "Delphi 2010"},
    {0x16, 150, "Delphi XE"},          {0x17, 160, "Delphi XE2"},           {0x18, 170, "Delphi XE3"},
    {0x19, 180, "Delphi XE4"},         {0x1A, 190, "Delphi XE5"},           {0x1B, 200, "Delphi XE6"},
    {0x1C, 210, "Delphi XE7"},         {0x1D, 220, "Delphi XE8"},           {0x1E, 230, "Delphi 10 Seattle"},
    {0x1F, 240, "Delphi 10.1 Berlin"}, {0x20, 250, "Delphi 10.2 Tokyo"},    {0x21, 260, "Delphi 10.3 Rio"},
    {0x22, 270, "Delphi 10.4 Sydney"}, {0x23, 280, "Delphi 11 Alexandria"}, {0x24, 290, "Delphi 12 Athens"},
};

// Longer digit runs are no version number (and would not fit an int).
constexpr size_t kMaxDigits = 6;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && sameAsciiIgnoringCase(s.substr(0, prefix.size()), prefix);
}

// s without a trailing ".bpl" or ".dpl".
std::string_view withoutPackageExtension(std::string_view s)
{
    if (s.size() >= 4) {
        const std::string_view ext = s.substr(s.size() - 4);
        if (sameAsciiIgnoringCase(ext, ".bpl") || sameAsciiIgnoringCase(ext, ".dpl"))
            return s.substr(0, s.size() - 4);
    }
    return s;
}

// The number that s ends in; nullopt when it ends in no digit.
std::optional<int> trailingNumber(std::string_view s, size_t& digitsAt)
{
    size_t i = s.size();
    while (i > 0 && isDigit(s[i - 1]))
        --i;
    const size_t n = s.size() - i;
    if (n == 0 || n > kMaxDigits)
        return std::nullopt;
    int v = 0;
    for (size_t k = i; k < s.size(); ++k)
        v = v * 10 + (s[k] - '0');
    digitsAt = i;
    return v;
}

} // namespace

std::string compilerText(int number)
{
    for (const Product& p : kProducts)
        if (p.number == number)
            return p.text;
    return "package version " + std::to_string(number);
}

std::optional<int> runtimeNumberOf(std::string_view requiredName)
{
    const std::string_view name = withoutPackageExtension(requiredName);
    if (!startsWithIgnoringCase(name, "rtl") && !startsWithIgnoringCase(name, "vcl"))
        return std::nullopt;
    size_t at = 0;
    const auto number = trailingNumber(name, at);
    if (!number || at < 3)
        return std::nullopt;
    return number;
}

std::optional<CompilerVersion> compilerOf(const std::vector<std::string_view>& required,
                                          std::optional<std::string_view> ownName, std::string_view fileName)
{
    std::optional<int> best;
    int bestRank = 4;
    for (std::string_view r : required) {
        const auto number = runtimeNumberOf(r);
        if (!number)
            continue;
        // rtlNN, then vclNN, then rtl..NN, then vcl..NN.
        const std::string_view name = withoutPackageExtension(r);
        const bool rtl = startsWithIgnoringCase(name, "rtl");
        const bool exact = name.find_first_not_of("0123456789", 3) == std::string_view::npos;
        const int rank = (exact ? 0 : 2) + (rtl ? 0 : 1);
        if (rank < bestRank) {
            best = number;
            bestRank = rank;
        }
    }
    if (!best && required.empty() && ownName && !ownName->empty()) {
        const std::string base = BaseFileName(fileName);
        const std::string_view b(base);
        size_t at = 0;
        const auto number = trailingNumber(b, at);
        if (number && at == ownName->size() && sameAsciiIgnoringCase(b.substr(0, at), *ownName))
            best = number;
    }
    if (!best)
        return std::nullopt;
    return CompilerVersion{*best, compilerText(*best)};
}

std::optional<CompilerVersion> compilerOfUnitFormat(uint8_t formatByte)
{
    for (const UnitFormat& f : kUnitFormats)
        if (f.formatByte == formatByte)
            return CompilerVersion{f.number, f.text};
    return std::nullopt;
}

} // namespace quillon
