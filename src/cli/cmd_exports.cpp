// quillon-cli exports: every named export of a package, in name-table order,
// as the Export page lists it. In the plain text, control characters in the
// names are shown as \xNN (terminalText in cli/Json.h).

#include "cli/Command.h"
#include "cli/Json.h"
#include "package/ExportText.h"
#include "package/LoadedPackage.h"

#include <cstdio>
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
    static const char digits[] = "0123456789ABCDEF";
    out += '$';
    for (int shift = 28; shift >= 0; shift -= 4)
        out += digits[(v >> shift) & 0xF];
}

// The Name column as UTF-8.
std::string nameText(const ExportEntry& e)
{
    return exportNameText(e).toStdString();
}

// Appends the Name column for the terminal, control characters escaped
// (terminalText); plain ASCII names (nearly all) go straight through.
void appendName(std::string& out, const ExportEntry& e)
{
    if (e.nameState == ExportNameState::Ok && isPlainAscii(e.name))
        out.append(e.name);
    else
        out += terminalText(nameText(e));
}

bool needsJsonEscape(std::string_view s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80)
            return true;
    return false;
}

void appendJsonName(std::string& out, const ExportEntry& e)
{
    if (e.nameState == ExportNameState::Ok && !needsJsonEscape(e.name)) {
        out += '"';
        out.append(e.name);
        out += '"';
    } else {
        out += jsonString(nameText(e));
    }
}

int runExports(const std::vector<std::string>& args)
{
    bool json = false;
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError{"unknown option '" + a + "'"};
        else
            files.push_back(a);
    }
    if (files.size() != 1)
        throw UsageError{files.empty() ? "no file given" : "too many arguments"};

    // Loaded as the window loads it: the package information table must be
    // readable before the export directory is read.
    const auto package = LoadedPackage::load(files[0]);
    const TPackageModuleInfo& module = package->module();

    const uint32_t n = module.NumberOfNames;
    std::string out;
    out.reserve(size_t(n) * 64 + 16);
    if (json)
        out += '[';
    for (uint32_t i = 0; i < n; ++i) {
        const ExportEntry e = module.exportEntry(i);
        if (json) {
            out += i ? ",\n " : "";
            out += "{\"address\": ";
            out += e.addressOk ? std::to_string(e.address) : std::string("null");
            out += ", \"ordinal\": ";
            out += std::to_string(e.ordinal);
            out += ", \"name\": ";
            appendJsonName(out, e);
            out += '}';
        } else {
            if (e.addressOk)
                appendHex8(out, e.address);
            else
                out += outsideAddressTableText().toStdString();
            out += '\t';
            out += std::to_string(e.ordinal);
            out += '\t';
            appendName(out, e);
            out += '\n';
        }
        if (out.size() > (1u << 20)) {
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

CommandRegistrar reg({"exports", "exports [--json] FILE", "named exports in name-table order: address, ordinal, name",
                      runExports});

} // namespace

} // namespace quillon::cli
