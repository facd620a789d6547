// quillon-cli exports: every named export of a package, in name-table order,
// as the Export page lists it. In the plain text, control characters in the
// names are shown as \xNN (terminalText in cli/Json.h). The JSON rows carry
// the declaration a mangled name stands for ("demangled", null for other
// names); the plain text gets it as a fourth column with --demangle.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "names/MangledName.h"
#include "package/ExportText.h"
#include "package/LoadedPackage.h"
#include "util/AsciiText.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quillon::cli {

namespace {

// Printable ASCII only: no control character, nothing to decode.
bool isPlainAscii(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

void appendHex8(std::string& out, uint32_t v)
{
    out += '$';
    appendHexDigits(out, v, 8);
}

// The Name column as UTF-8.
std::string nameText(const ExportEntry& e, NameEncoding encoding)
{
    return exportNameText(e, encoding).toStdString();
}

// Appends the Name column for the terminal, control characters escaped
// (terminalText); plain ASCII names (nearly all) go straight through.
void appendName(std::string& out, const ExportEntry& e, NameEncoding encoding)
{
    if (e.nameState == ExportNameState::Ok && isPlainAscii(e.name))
        out.append(e.name);
    else
        out += terminalText(nameText(e, encoding));
}

// Appends a number in decimal.
void appendNumber(std::string& out, uint32_t v)
{
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// Whether any byte of `s` is a control character, '"', '\\' or not ASCII:
// eight bytes at a time, as every name and declaration of a table is
// checked.
bool needsJsonEscape(std::string_view s)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    // A byte of v is zero: the classic test, exact for "any".
    const auto hasZero = [](uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t v = 0;
        std::memcpy(&v, s.data() + i, 8);
        if ((v & highs) != 0 || ((v - ones * 0x20) & ~v & highs) != 0 || hasZero(v ^ (ones * '"')) ||
            hasZero(v ^ (ones * '\\')))
            return true;
    }
    for (; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
            return true;
    }
    return false;
}

// Bytes of a name (or of its declaration) as a JSON string.
void appendJsonBytes(std::string& out, std::string_view bytes, NameEncoding encoding)
{
    if (!needsJsonEscape(bytes)) {
        out += '"';
        out.append(bytes);
        out += '"';
    } else {
        out += jsonString(nameBytesText(bytes, encoding).toStdString());
    }
}

void appendJsonName(std::string& out, const ExportEntry& e, NameEncoding encoding)
{
    if (e.nameState == ExportNameState::Ok)
        appendJsonBytes(out, e.name, encoding);
    else
        out += jsonString(nameText(e, encoding));
}

// Appends the declaration of a mangled name, as bytes of the name's
// encoding; false (out unchanged) for other names and damaged entries. The
// text goes straight into the row: nearly every declaration is plain ASCII
// and stays where it lies.
bool appendDeclarationOf(std::string& out, const ExportEntry& e)
{
    return e.nameState == ExportNameState::Ok && appendDeclaration(e.name, out);
}

// Removes and gives the end of `out` from `start` on.
std::string takeTail(std::string& out, size_t start)
{
    std::string tail = out.substr(start);
    out.resize(start);
    return tail;
}

struct RowFormat {
    bool json = false;
    bool demangled = false; // the plain text's fourth column
    NameEncoding encoding = NameEncoding::Ansi;
};

// One row: a JSON object (after ",\n " but for the first) or a line of
// tab-separated columns.
void appendRow(std::string& out, const ExportEntry& e, uint32_t i, const RowFormat& f)
{
    if (f.json) {
        out += i ? ",\n {\"address\": " : "{\"address\": ";
        if (e.addressOk)
            appendNumber(out, e.address);
        else
            out += "null";
        out += ", \"ordinal\": ";
        appendNumber(out, e.ordinal);
        out += ", \"name\": ";
        appendJsonName(out, e, f.encoding);
        out += ", \"demangled\": ";
        const size_t start = out.size();
        out += '"';
        if (!appendDeclarationOf(out, e)) {
            out.resize(start);
            out += "null";
        } else if (needsJsonEscape(std::string_view(out).substr(start + 1))) {
            const std::string bytes = takeTail(out, start + 1);
            out.resize(start);
            out += jsonString(nameBytesText(bytes, f.encoding).toStdString());
        } else {
            out += '"';
        }
        out += '}';
        return;
    }
    if (e.addressOk)
        appendHex8(out, e.address);
    else
        out += outsideAddressTableText().toStdString();
    out += '\t';
    appendNumber(out, e.ordinal);
    out += '\t';
    appendName(out, e, f.encoding);
    if (f.demangled) {
        out += '\t';
        const size_t start = out.size();
        if (appendDeclarationOf(out, e) && !isPlainAscii(std::string_view(out).substr(start)))
            out += terminalText(nameBytesText(takeTail(out, start), f.encoding));
    }
    out += '\n';
}

int runExports(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json", "--demangle"}, {}});
    const bool json = arguments.has("--json");
    const bool demangled = arguments.has("--demangle");

    // Loaded as the window loads it: the package information table must be
    // readable before the export directory is read.
    const auto package = loadPackage(arguments.onlyFile());
    const PackageImage& module = package->module();
    const NameEncoding encoding = package->nameEncoding();

    const uint32_t n = module.exportCount();
    const RowFormat format{json, demangled, encoding};
    // The rows go out in chunks of about 64 KiB: one write each, from a
    // buffer small enough to stay in the cache and to need few fresh pages.
    constexpr size_t ChunkSize = size_t(64) << 10;
    std::string out;
    out.reserve(ChunkSize + 4096);
    if (json)
        out += '[';
    for (uint32_t i = 0; i < n; ++i) {
        appendRow(out, module.exportEntry(i), i, format);
        if (out.size() >= ChunkSize) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    if (json)
        out += "]\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

CommandRegistrar reg({"exports", "exports [--json] [--demangle] FILE",
                      "named exports in name-table order: address, ordinal, name (and declaration)", runExports});

} // namespace

} // namespace quillon::cli
