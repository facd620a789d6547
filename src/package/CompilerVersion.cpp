#include "package/CompilerVersion.h"

#include "platform/VersionInfoTree.h"
#include "util/AsciiText.h"
#include "util/PathText.h"

#include <algorithm>

namespace quillon {

namespace {

// Which link time stamp a product writes, where two products share a
// number.
enum class Stamp : uint8_t { Any, Fixed, Real };

// A product: its number, the name after "Delphi " (and "C++Builder " when a
// C++Builder of that name was sold), for a shared number which stamp tells
// it, and the major file version its vendor packages state (the number
// divided by ten, but 11 for Delphi 2007). The first row of a number is its
// product when the stamp is not known.
struct Product {
    int number;
    const char* name;
    bool cppBuilder;
    Stamp stamp;
    int fileMajor;
};

constexpr Product kProducts[] = {
    {30, "3", false, Stamp::Any, 3},
    {40, "4", true, Stamp::Any, 4},
    {50, "5", true, Stamp::Any, 5},
    {60, "6", true, Stamp::Any, 6},
    {70, "7", false, Stamp::Any, 7},
    {90, "2005", false, Stamp::Any, 9},
    {100, "2006", true, Stamp::Fixed, 10},
    {100, "2007", true, Stamp::Real, 11},
    {120, "2009", true, Stamp::Any, 12},
    {140, "2010", true, Stamp::Any, 14},
    {150, "XE", true, Stamp::Any, 15},
    {160, "XE2", true, Stamp::Any, 16},
    {170, "XE3", true, Stamp::Any, 17},
    {180, "XE4", true, Stamp::Any, 18},
    {190, "XE5", true, Stamp::Any, 19},
    {200, "XE6", true, Stamp::Any, 20},
    {210, "XE7", true, Stamp::Any, 21},
    {220, "XE8", true, Stamp::Any, 22},
    {230, "10 Seattle", true, Stamp::Any, 23},
    {240, "10.1 Berlin", true, Stamp::Any, 24},
    {250, "10.2 Tokyo", true, Stamp::Any, 25},
    {260, "10.3 Rio", true, Stamp::Any, 26},
    {270, "10.4 Sydney", true, Stamp::Any, 27},
    {280, "11 Alexandria", true, Stamp::Any, 28},
    {290, "12 Athens", true, Stamp::Any, 29},
};

// The first package version with dotted unit names (System.SysUtils).
constexpr int FirstDottedNumber = 160;

// The names a compiler vendor's version resource gives as CompanyName
// ("Borland Software Corporation", "Embarcadero Technologies Inc."), in
// lower case.
constexpr std::string_view kVendorNames[] = {"borland", "codegear", "embarcadero"};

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

// The product of a number that the marks choose; nullptr for a number no
// product has.
const Product* productOf(int number, const ProductMarks& marks)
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
    return found;
}

// The product's name, or the number's where there is no product.
std::string productText(const Product* found, int number, bool cppBuilder)
{
    if (cppBuilder) {
        if (found && found->cppBuilder)
            return std::string("C++Builder ") + found->name;
        return "C++Builder (package version " + std::to_string(number) + ")";
    }
    if (found)
        return std::string("Delphi ") + found->name;
    return "package version " + std::to_string(number);
}

// The leading "major.minor" of a version text ("16.0.4504.48759").
std::optional<std::pair<uint16_t, uint16_t>> majorMinorOf(std::string_view text)
{
    size_t i = 0;
    const auto number = [&]() -> std::optional<uint16_t> {
        const size_t start = i;
        uint32_t v = 0;
        while (i < text.size() && isDigit(text[i]) && v <= 0xFFFF)
            v = v * 10 + static_cast<uint32_t>(text[i++] - '0');
        if (i == start || v > 0xFFFF)
            return std::nullopt;
        return static_cast<uint16_t>(v);
    };
    const std::optional<uint16_t> major = number();
    if (!major || i >= text.size() || text[i++] != '.')
        return std::nullopt;
    const std::optional<uint16_t> minor = number();
    if (!minor)
        return std::nullopt;
    return std::pair{*major, *minor};
}

bool containsIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    return std::search(text.begin(), text.end(), lowerWord.begin(), lowerWord.end(),
                       [](char a, char b) { return asciiLower(a) == b; }) != text.end();
}

} // namespace

std::string compilerText(int number, const ProductMarks& marks)
{
    return productText(productOf(number, marks), number, marks.cppBuilder);
}

std::optional<CompilerVersion> compilerOfFileVersion(uint16_t major, uint16_t minor, const ProductMarks& marks)
{
    if (minor != 0)
        return std::nullopt;
    for (const Product& p : kProducts)
        if (p.fileMajor == major)
            return CompilerVersion{p.number, productText(&p, p.number, marks.cppBuilder)};
    return std::nullopt;
}

std::optional<std::pair<uint16_t, uint16_t>> vendorFileVersion(const VersionInfo& info)
{
    for (const VersionStringTable& table : info.tables) {
        const std::string* company = table.find("CompanyName");
        if (!company || std::none_of(std::begin(kVendorNames), std::end(kVendorNames),
                                     [company](std::string_view v) { return containsIgnoringCase(*company, v); }))
            continue;
        if (info.fixed)
            return std::pair{static_cast<uint16_t>(info.fixed->fileVersionMs >> 16),
                             static_cast<uint16_t>(info.fixed->fileVersionMs & 0xFFFF)};
        if (const std::string* text = table.find("FileVersion"))
            return majorMinorOf(*text);
    }
    return std::nullopt;
}

bool isDottedSystemUnit(std::string_view unitName)
{
    return unitName.size() > 7 && startsWithIgnoringCase(unitName, "System.");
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
                                          const ProductMarks& marks, const HeldMarks& heldMarks)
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
    if (best)
        return CompilerVersion{*best, compilerText(*best, marks)};
    if (!required.empty())
        return std::nullopt;

    // Requires nothing: the file name's suffix, and what the package holds.
    std::optional<int> named;
    if (ownName && !ownName->empty()) {
        const std::string base = baseFileName(fileName);
        const std::string_view b(base);
        size_t at = 0;
        const auto number = trailingNumber(b, at);
        if (number && at == ownName->size() && sameAsciiIgnoringCase(b.substr(0, at), *ownName))
            named = number;
    }
    std::optional<CompilerVersion> held;
    if (const auto& v = heldMarks.vendorFileVersion)
        held = compilerOfFileVersion(v->first, v->second, marks);
    if (!held && heldMarks.dottedUnitNames && !(named && *named >= FirstDottedNumber))
        held = CompilerVersion{FirstDottedNumber, compilerText(FirstDottedNumber, marks) + " or later"};
    if (!held) {
        if (!named)
            return std::nullopt;
        return CompilerVersion{*named, compilerText(*named, marks)};
    }
    // The file name tells another version than the contents.
    if (named && *named != held->number)
        held->text += " (file named like " + compilerText(*named, marks) + ")";
    return held;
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
