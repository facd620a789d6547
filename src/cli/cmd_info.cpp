// quillon-cli info: what the General Info page shows of a package.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "package/CompilerVersion.h"
#include "package/LoadedPackage.h"
#include "package/PackageFacts.h"
#include "resources/ResourceDirectory.h"
#include "resources/VersionInfo.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/Error.h"
#include "util/PathText.h"

#include <QFileInfo>

#include <cstdio>
#include <iostream>

namespace quillon::cli {
namespace {

// Only the extension decides, in any letter case; the content is not looked at. A compiled package
// under another extension takes the loadPackage path in runInfo.
bool isCompiledPackage(const std::string& fileName)
{
    return sameAsciiIgnoringCase(extractFileExt(fileName), ".dcp");
}

// The compiler of a compiled package: the extended form names it by its
// compiled units' format, the others by the runtime packages they require.
std::optional<CompilerVersion> compilerOfDcp(const DcpContents& c)
{
    if (c.version == DcpExtendedVersion)
        return compilerOfUnitFormat(c.unitFormat);
    // The views point into c and are used only during the call below, so no name is copied.
    std::vector<std::string_view> required(c.requiredPackages.begin(), c.requiredPackages.end());
    return compilerOf(required, std::nullopt, {});
}

// The platform a compiled package of the extended form was built for;
// nothing for the older forms, which do not say.
std::optional<std::string> platformOfDcp(const DcpContents& c)
{
    if (c.version != DcpExtendedVersion)
        return std::nullopt;
    // Before XE2 the byte is 0: those compilers built only Win32.
    if (c.unitPlatform == 0 || c.unitPlatform == 3)
        return std::string("Win32");
    // Any other value is shown as the raw byte and not turned into a name: 35 gives "platform byte
    // $23".
    return "platform byte $" + hexText(c.unitPlatform, 2);
}

// What a compiled package holds: its compiler, names, image base, build
// rule, required packages and contained units (of the extended form with
// their flags, and its implicit units marked).
int printCompiledPackage(const std::string& file, bool json)
{
    // Reading and its failure come before the first output, so a file that cannot be read leaves
    // no half-written JSON behind.
    Result<DcpContents> read = readCompiledPackage(file);
    if (!read)
        throw Error(withCompiledPackageMessage(read.failure()));
    // Works on the contents in place and has to come before anything is counted or printed, so
    // that the JSON and the plain text list the same units.
    leaveOutUnitNamedLikeFile(*read, file);
    const DcpContents& c = *read;
    const std::string path = QFileInfo(QString::fromUtf8(file)).absoluteFilePath().toStdString();
    const std::optional<CompilerVersion> compiler = compilerOfDcp(c);
    const std::optional<std::string> platform = platformOfDcp(c);
    const bool extended = c.version == DcpExtendedVersion;
    // Stored names are UTF-8 or 8-bit text depending on the file. Each package, unit and file name
    // has to pass through here before jsonString or terminalText, otherwise 8-bit names would come
    // out as broken UTF-8.
    const auto text = [&c](std::string_view bytes) {
        return c.utf8Names() ? std::string(bytes) : fromAnsi(bytes).toStdString();
    };
    // Only a missing value becomes null here. That is why the empty strings below are first turned
    // into nullopt: an empty name means that the file does not store one.
    const auto jsonOrNull = [](const std::optional<std::string>& v) {
        return v ? jsonString(*v) : std::string("null");
    };
    // The first form has no signature of its own.
    const std::optional<std::string> form =
        c.signature.empty() ? std::nullopt : std::optional<std::string>(c.signature);
    const std::optional<std::string> packageName =
        c.packageName.empty() ? std::nullopt : std::optional<std::string>(text(c.packageName));
    const std::optional<std::string> library =
        c.libraryFileName.empty() ? std::nullopt : std::optional<std::string>(text(c.libraryFileName));
    std::ostream& out = std::cout;
    if (json) {
        // Numbers are decimal in the JSON and hexadecimal in the plain text: an image base of
        // 4194304 here is $00400000 there.
        out << "{\"file\": " << jsonString(path) << ", \"form\": " << jsonOrNull(form)
            << ", \"compiler\": " << jsonOrNull(compiler ? std::optional(compiler->text) : std::nullopt)
            << ", \"platform\": " << jsonOrNull(platform) << ", \"packageName\": " << jsonOrNull(packageName)
            << ", \"libraryFile\": " << jsonOrNull(library) << ", \"imageBase\": " << c.imageBase()
            << ", \"neverBuild\": " << (c.neverBuild() ? "true" : "false") << ", \"requires\": [";
        size_t i = 0;
        for (std::string_view r : c.requiredPackages)
            out << (i++ ? ", " : "") << jsonString(text(r));
        out << "], \"contains\": [";
        // Here i is more than the comma test: it is also the index into containedUnitFlags, which
        // runs parallel to containedUnits. The flags are read for the extended form only; the
        // older forms get null.
        i = 0;
        for (std::string_view u : c.containedUnits) {
            out << (i ? ", " : "") << "{\"name\": " << jsonString(text(u))
                << ", \"flags\": " << (extended ? std::to_string(c.containedUnitFlags[i]) : std::string("null"))
                << ", \"implicit\": false}";
            ++i;
        }
        // Two counters are needed. k steps through every table unit to stay level with
        // tableUnitEntries, skipped ones included. i goes on from the loop above and grows only
        // when a unit is printed, so the comma is right across both loops: after 3 contained units
        // the first implicit one gets a comma, after none it does not.
        size_t k = 0;
        for (std::string_view u : c.tableUnits) {
            const DcpUnitEntry& e = c.tableUnitEntries[k++];
            if (e.implicit)
                out << (i++ ? ", " : "") << "{\"name\": " << jsonString(text(u)) << ", \"flags\": " << e.flags
                    << ", \"implicit\": true}";
        }
        out << "], \"files\": [";
        i = 0;
        for (std::string_view f : c.files)
            out << (i++ ? ", " : "") << jsonString(text(f));
        out << "]}\n";
        return 0;
    }
    // Puts the given wording in place of a missing value and escapes a present one for the
    // terminal.
    const auto shown = [&](const std::optional<std::string>& v, const char* none) {
        return v ? terminalText(*v) : std::string(none);
    };
    out << "File:        " << terminalText(path) << "\n";
    out << "Form:        " << shown(form, "no signature") << " (compiled package)\n";
    out << "Compiler:    " << (compiler ? compiler->text : std::string("unknown")) << "\n";
    out << "Platform:    " << shown(platform, "not stored") << "\n";
    out << "Package:     " << shown(packageName, "(not stored)") << "\n";
    out << "Library:     " << shown(library, "(not stored)") << "\n";
    out << "Image base:  $" << hexText(c.imageBase(), 8) << "\n";
    out << "Build:       "
        << (c.neverBuild() ? "never built implicitly ({$IMPLICITBUILD OFF})"
                           : "built implicitly when needed ({$IMPLICITBUILD ON})")
        << "\n";
    out << "Required packages (" << c.requiredPackages.size() << "):\n";
    for (std::string_view r : c.requiredPackages)
        out << "  " << terminalText(text(r)) << "\n";
    // The heading comes before the rows, so the implicit units are counted in advance. Table units
    // that are not implicit are left out of both the count and the rows: 5 contained units and 6
    // table units, 2 of them implicit, give "Contained units (7)" and seven rows.
    size_t implicitCount = 0;
    for (const DcpUnitEntry& e : c.tableUnitEntries)
        implicitCount += e.implicit ? 1 : 0;
    out << "Contained units (" << c.containedUnits.size() + implicitCount << "):\n";
    size_t i = 0;
    for (std::string_view u : c.containedUnits) {
        out << "  " << terminalText(text(u));
        if (extended)
            out << "\t$" << hexText(c.containedUnitFlags[i], 4);
        out << "\n";
        ++i;
    }
    i = 0;
    // i now indexes tableUnitEntries and moves on before the test, so a unit that is skipped does
    // not shift the entries of those after it.
    for (std::string_view u : c.tableUnits) {
        const DcpUnitEntry& e = c.tableUnitEntries[i++];
        if (e.implicit)
            out << "  " << terminalText(text(u)) << "\t$" << hexText(e.flags, 4) << "\timplicit\n";
    }
    // The heading is left out when there are no files, while the JSON has its "files" list in
    // either case.
    if (!c.files.empty()) {
        out << "Files (" << c.files.size() << "):\n";
        for (std::string_view f : c.files)
            out << "  " << terminalText(text(f)) << "\n";
    }
    return 0;
}

// The version resources of a package as the "versionInfo" list: one object
// per resource, its fixed part (null when there is none or it is damaged)
// and every string table.
std::string versionInfoJson(const std::vector<VersionResource>& versions)
{
    std::string out = "[";
    for (size_t i = 0; i < versions.size(); ++i) {
        const VersionResource& v = versions[i];
        // Two things can be missing independently. Without info the strings are an empty list and
        // the three fixed fields null; with info but no fixed part only those three are null and
        // the string tables are still written.
        const VersionInfo* info = v.info ? &*v.info : nullptr;
        const FixedVersion* fixed = info && info->fixed ? &*info->fixed : nullptr;
        out += i ? ", " : "";
        // Taken from the resource entry and not from the version data, so the language is known
        // even when the data could not be read.
        out += "{\"language\": " + std::to_string(v.entry->language);
        out += ", \"fileVersion\": " + (fixed ? jsonString(fixed->fileVersion()) : std::string("null"));
        out += ", \"productVersion\": " + (fixed ? jsonString(fixed->productVersion()) : std::string("null"));
        out += ", \"fileFlags\": " + (fixed ? std::to_string(fixed->fileFlags) : std::string("null"));
        out += ", \"strings\": [";
        if (info) {
            for (size_t t = 0; t < info->tables.size(); ++t) {
                const VersionStringTable& table = info->tables[t];
                out += t ? ", " : "";
                out += "{\"table\": " + jsonString(table.key) + ", \"values\": {";
                // Each table becomes one object with the string names as keys, in stored order.
                for (size_t k = 0; k < table.strings.size(); ++k)
                    out +=
                        (k ? ", " : "") + jsonString(table.strings[k].name) + ": " + jsonString(table.strings[k].value);
                out += "}}";
            }
        }
        out += "]}";
    }
    return out + "]";
}

// A .dcp goes to printCompiledPackage with its own layout; any other file is loaded as a package.
// All facts are gathered before the output starts, and both outputs draw on the same ones, though
// each leaves out some: consumer and image base appear only in the plain text, the version strings
// in full only in the JSON.
int runInfo(const std::vector<std::string>& args, const CommandContext&)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    const std::string& file = arguments.onlyFile();

    if (isCompiledPackage(file))
        return printCompiledPackage(file, json);
    // Has to stay in scope to the end of the function: the two name helpers below call it for
    // every name they print.
    const auto package = loadPackage(file);
    const std::string path = package->fullPath();
    const uint32_t flags = package->flags();
    const std::vector<std::string>& required = package->requiredPackages();
    const std::vector<LoadedUnit>& units = package->containedUnits();
    const std::optional<CompilerVersion>& compiler = package->compiler();
    const std::optional<std::string>& ownName = package->ownName();
    // Table names through the package's one text rule (8-bit or UTF-8).
    auto jsonName = [&](std::string_view bytes) { return jsonString(package->nameText(bytes).toStdString()); };
    // The counterpart of jsonName for the terminal: the same decoding, then control characters
    // escaped. Names from the package tables need one of the two, as their bytes depend on the
    // package's encoding.
    auto terminalName = [&](std::string_view bytes) { return terminalText(package->nameText(bytes)); };
    // Version resources: none when the resource directory does not read.
    const auto resources = readResources(package->module().image());
    // An unreadable resource directory gives an empty list and no error, so the other facts are
    // still shown. The JSON then has an empty "versionInfo" list and the plain text no Version
    // line.
    const std::vector<VersionResource> versions =
        resources ? readVersionResources(*resources) : std::vector<VersionResource>{};
    std::ostream& out = std::cout;
    if (json) {
        out << "{\"file\": " << jsonString(path) << ", \"description\": " << jsonString(package->descriptionText())
            << ", \"flags\": " << flags << ", \"type\": " << unsigned(packageTypeFromFlags(flags))
            << ", \"requires\": [";
        for (size_t i = 0; i < required.size(); ++i)
            out << (i ? ", " : "") << jsonName(required[i]);
        out << "], \"contains\": [";
        // The conversion to unsigned makes the stream write a number; a byte-sized type would be
        // written as a character.
        for (size_t i = 0; i < units.size(); ++i)
            out << (i ? ", " : "") << "{\"name\": " << jsonName(units[i].name)
                << ", \"flags\": " << unsigned(units[i].flags) << "}";
        // An unknown compiler is null here and the word "unknown" in the plain text; a package
        // without its own name is likewise null here and "(no own name)" there.
        out << "], \"compiler\": " << (compiler ? jsonString(compiler->text) : std::string("null"))
            << ", \"producer\": " << jsonString(producerText(package->producer()))
            << ", \"platform\": " << jsonString(platformText(package->platform()))
            << ", \"packageName\": " << (ownName ? jsonName(*ownName) : std::string("null"))
            << ", \"otherFlags\": " << package->otherFlags() << ", \"versionInfo\": " << versionInfoJson(versions)
            << "}\n";
        return 0;
    }
    // Texts from the file (and its name) are escaped for the terminal.
    out << "File:        " << terminalText(path) << "\n";
    out << "Description: " << terminalText(package->descriptionText()) << "\n";
    out << "Flags:       $" << hexText(flags, 8);
    // Opens the bracket before the first caption and turns into a comma for those after it, so the
    // loop needs no index.
    const char* sep = " (";
    for (const std::string& c : packageFlagCaptions(flags)) {
        out << sep << c;
        sep = ", ";
    }
    out << ")\n";
    out << "Producer:    " << producerText(package->producer()) << "\n";
    out << "Consumer:    " << consumerText(package->consumer()) << "\n";
    // The flag is negative: when the bit is set, duplicates are not checked.
    out << "Duplicates:  " << (flags & PackageFlag::NoDuplicateCheck ? "not checked" : "checked") << "\n";
    out << "Other flags: $" << hexText(package->otherFlags(), 8) << "\n";
    out << "Compiler:    " << (compiler ? compiler->text : std::string("unknown")) << "\n";
    out << "Platform:    " << platformText(package->platform()) << "\n";
    out << "Package:     " << (ownName ? terminalName(*ownName) : std::string("(no own name)")) << "\n";
    const uint64_t base = package->imageBase64();
    // Eight digits are enough for a base within 32 bits, such as $00400000. A larger one gets
    // sixteen, so $140000000 is printed as $0000000140000000.
    out << "Image base:  $" << hexText(base, base > 0xFFFFFFFFu ? 16 : 8) << "\n";
    // One line per version resource, the language added when there are
    // several.
    for (const VersionResource& v : versions) {
        // Version data that could not be read and data without a usable summary both leave this
        // empty and read "(none stated)"; only the JSON tells them apart.
        std::string summary = v.info ? fileVersionSummary(*v.info) : std::string();
        out << "Version:     " << (summary.empty() ? std::string("(none stated)") : terminalText(summary));
        // Four hexadecimal digits, where the JSON has the decimal number: language 1033 is shown
        // as $0409.
        if (versions.size() > 1)
            out << " [language $" << hexText(v.entry->language, 4) << "]";
        out << "\n";
    }
    out << "Required packages (" << required.size() << "):\n";
    for (const std::string& r : required)
        out << "  " << terminalName(r) << "\n";
    out << "Contained units (" << units.size() << "):\n";
    for (const LoadedUnit& u : units) {
        out << "  " << terminalName(u.name) << "\t$" << hexText(u.flags, 2);
        // The tab is written together with the first caption, so a unit without captions ends
        // right after its flags with no trailing tab.
        const char* s = "\t";
        for (const std::string& c : unitFlagCaptions(u.flags)) {
            out << s << c;
            s = ", ";
        }
        out << "\n";
    }
    return 0;
}

// As no code here calls runInfo, this object is its only link to the program: its constructor
// passes on the name, the usage, the help text and the function.
const CommandRegistrar
    reg({"info", "info [--json] FILE",
         "description, flags, compiler, platform, required packages and contained units of a package; "
         "of a compiled package (.dcp) its compiler, names, image base, build rule, required packages and units",
         runInfo});

} // namespace
} // namespace quillon::cli
