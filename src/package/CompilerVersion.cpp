#include "package/CompilerVersion.h"

#include "util/AsciiText.h"
#include "util/PathText.h"

namespace quillon {

namespace {

// Which link time stamp a product writes, where two products share a
// number.
enum class Stamp : uint8_t { Any, Fixed, Real };

// A product: its number, the name after "Delphi " (and "C++Builder " when a
// C++Builder of that name was sold), and for a shared number which stamp
// tells it. The first row of a number is its product when the stamp is not
// known.
struct Product {
    int number;
    const char* name;
    bool cppBuilder;
    Stamp stamp;
};

constexpr Product kProducts[] = {
    {30, "3", false, Stamp::Any},
    {40, "4", true, Stamp::Any},
    {50, "5", true, Stamp::Any},
    {60, "6", true, Stamp::Any},
    {70, "7", false, Stamp::Any},
    {90, "2005", false, Stamp::Any},
    {100, "2006", true, Stamp::Fixed},
    {100, "2007", true, Stamp::Real},
    {120, "2009", true, Stamp::Any},
    {140, "2010", true, Stamp::Any},
    {150, "XE", true, Stamp::Any},
    {160, "XE2", true, Stamp::Any},
    {170, "XE3", true, Stamp::Any},
    {180, "XE4", true, Stamp::Any},
    {190, "XE5", true, Stamp::Any},
    {200, "XE6", true, Stamp::Any},
    {210, "XE7", true, Stamp::Any},
    {220, "XE8", true, Stamp::Any},
    {230, "10 Seattle", true, Stamp::Any},
    {240, "10.1 Berlin", true, Stamp::Any},
    {250, "10.2 Tokyo", true, Stamp::Any},
    {260, "10.3 Rio", true, Stamp::Any},
    {270, "10.4 Sydney", true, Stamp::Any},
    {280, "11 Alexandria", true, Stamp::Any},
    {290, "12 Athens", true, Stamp::Any},
};

// The vendor's own packages (runtime and design-time) that carry the
// compiler's version number as library suffix, in lower case.
constexpr std::string_view kVendorPackages[] = {
    // Runtime library and visual components.
    "rtl",
    "vcl",
    "vclx",
    "vcldb",
    "vcldbx",
    "vclsmp",
    "vclie",
    "vclimg",
    "vcljpg",
    "vclactnband",
    "vclshlctrls",
    "vclribbon",
    "vcltouch",
    "vclwinx",
    "visualclx",
    "visualdbclx",
    // Data access and distributed data.
    "dbrtl",
    "bdertl",
    "adortl",
    "vclado",
    "vclmid",
    "dbexpress",
    "dbxcds",
    "ibxpress",
    "dsnap",
    "dsnapcon",
    "dsnapcrba",
    "vcldsnap",
    "dbxcommondriver",
    "dbxclientdriver",
    "firedac",
    "firedaccommon",
    "firedaccommondriver",
    "vclfiredac",
    "dss",
    // Internet, XML and web services.
    "inet",
    "inetdb",
    "inetdbbde",
    "inetdbxpress",
    "xmlrtl",
    "soaprtl",
    "soapmidas",
    "soapserver",
    "websnap",
    "webdsnap",
    "nmfast",
    "indy",
    "indycore",
    "indysystem",
    "indyprotocols",
    "restcomponents",
    // FireMonkey and live bindings.
    "fmx",
    "fmxase",
    "fmxdae",
    "fmxobj",
    "bindengine",
    "bindcomp",
    "bindcompvcl",
    "bindcompfmx",
    // Reports and charts shipped with the product.
    "qrpt",
    "tee",
    "teedb",
    "teeui",
    "teeqr",
    // Design-time packages.
    "designide",
    "dclstd",
    "dcldb",
    "dclbde",
    "dclado",
    "dclmid",
    "dclnet",
    "dclsmp",
    "dcltee",
    "dclqrt",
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

std::string compilerText(int number, const ProductMarks& marks)
{
    const bool fixed = marks.peTimeStamp && *marks.peTimeStamp == FixedLinkTimeStamp;
    const bool real = marks.peTimeStamp && !fixed;
    const Product* found = nullptr;
    for (const Product& p : kProducts) {
        if (p.number != number)
            continue;
        if (!found || (p.stamp == Stamp::Fixed && fixed) || (p.stamp == Stamp::Real && real))
            found = &p;
    }
    if (marks.cppBuilder) {
        if (found && found->cppBuilder)
            return std::string("C++Builder ") + found->name;
        return "C++Builder (package version " + std::to_string(number) + ")";
    }
    if (found)
        return std::string("Delphi ") + found->name;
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
                                          std::optional<std::string_view> ownName, std::string_view fileName,
                                          const ProductMarks& marks)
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
        const std::string base = baseFileName(fileName);
        const std::string_view b(base);
        size_t at = 0;
        const auto number = trailingNumber(b, at);
        if (number && at == ownName->size() && sameAsciiIgnoringCase(b.substr(0, at), *ownName))
            best = number;
    }
    if (!best)
        return std::nullopt;
    return CompilerVersion{*best, compilerText(*best, marks)};
}

std::optional<CompilerVersion> compilerOfUnitFormat(uint8_t formatByte)
{
    for (const UnitFormat& f : kUnitFormats)
        if (f.formatByte == formatByte)
            return CompilerVersion{f.number, f.text};
    return std::nullopt;
}

bool isVendorPackage(std::string_view packageName)
{
    for (std::string_view v : kVendorPackages)
        if (sameAsciiIgnoringCase(packageName, v))
            return true;
    return false;
}

} // namespace quillon
