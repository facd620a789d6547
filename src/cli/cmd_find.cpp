// quillon-cli find: the folder search of the SmartFind page. Prints the
// rows the report would show, in the order found, one per line as they are
// found: name, location, size, type, shared, modified, created, last
// access, links, separated by tabs (the fact columns empty for a file that
// cannot be opened). --json prints an array of objects with those fields
// (null for the missing facts). --system searches the Wine prefix's system
// folder ($WINEPREFIX, else ~/.wine) in place of FOLDER; without one the
// search is empty. In the plain text, control characters in names and
// folders are shown as \xNN (terminalText in cli/Json.h).
//
// --unit NAME, --class NAME and --symbol TEXT (each as often as wanted)
// keep only the packages that meet every one of them
// (search/PackageContent.h); a row then ends with what matched, one more
// column ("unit System.Classes; class ...") or, in JSON, a "matches" list
// of {"kind", "text"} objects. A file that is no package is left out; how
// many were is said on stderr at the end.
//
// --duplicate-units FOLDER [MASK] (MASK "*" when left out) reads the
// packages of the tree and prints every unit that more than one of them
// contains (search/DuplicateUnits.h): the unit and the packages' paths, tab
// separated, one unit per line, or in JSON an array of {"unit",
// "packages"}. Exit status 2 when there is such a unit, 0 when none.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "search/DuplicateUnits.h"
#include "search/FindReport.h"
#include "search/FolderSearch.h"
#include "search/PackageContent.h"
#include "settings/IdeSettings.h"
#include "util/Error.h"

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace quillon::cli {
namespace {

// The matches of a row; none when no condition was given.
std::string rowText(const FileRowTexts& row, bool json, const std::optional<std::vector<ContentMatch>>& matches)
{
    const QStringList cells = findRowCells(row);
    if (!json) {
        // Names and folders may hold control characters: escaped.
        std::string line;
        for (qsizetype i = 0; i < cells.size(); ++i)
            line += (i ? "\t" : "") + terminalText(cells[i]);
        if (matches)
            line += "\t" + terminalText(matchesText(*matches));
        return line + "\n";
    }
    // Column order of the report: Name, Location, Size, Type, Shared,
    // Modified, Created, Last Access, TotLinks.
    static const char* const fields[] = {"name",     "location", "size",       "type", "shared",
                                         "modified", "created",  "lastAccess", "links"};
    static const bool isFact[] = {false, false, true, false, false, true, true, true, true};
    std::string out = "{";
    for (int i = 0; i < 9; ++i) {
        out += std::string(i ? ", " : "") + "\"" + fields[i] + "\": ";
        out += (isFact[i] && !row.facts) ? std::string("null") : jsonText(cells[i]);
    }
    if (matches) {
        out += ", \"matches\": [";
        for (size_t i = 0; i < matches->size(); ++i)
            out += std::string(i ? ", " : "") + "{\"kind\": " + jsonString(contentKindName((*matches)[i].kind)) +
                   ", \"text\": " + jsonString((*matches)[i].text) + "}";
        out += "]";
    }
    return out + "}";
}

void reportSkipped(size_t skipped)
{
    if (skipped > 0)
        std::cerr << "quillon-cli find: " << skipped << (skipped == 1 ? " file" : " files")
                  << " left out: not a package\n";
}

// --duplicate-units: the exit status is 2 when a unit lies in more than one
// package.
int runDuplicateUnits(const std::string& folder, const std::string& mask, bool json)
{
    DuplicateUnitFinder finder;
    FolderSearchEvents events;
    events.fileFound = [&](const std::string& path) { finder.add(path); };
    FolderSearch search(events);
    search.execute(folder, mask);
    const std::vector<DuplicateUnit> duplicates = finder.duplicates();
    if (json)
        std::cout << "[";
    for (size_t d = 0; d < duplicates.size(); ++d) {
        const DuplicateUnit& unit = duplicates[d];
        if (json) {
            std::cout << (d ? ",\n  " : "\n  ") << "{\"unit\": " << jsonString(unit.unit) << ", \"packages\": [";
            for (size_t i = 0; i < unit.packages.size(); ++i)
                std::cout << (i ? ", " : "") << jsonString(unit.packages[i]);
            std::cout << "]}";
        } else {
            std::cout << terminalText(unit.unit);
            for (const std::string& package : unit.packages)
                std::cout << "\t" << terminalText(package);
            std::cout << "\n";
        }
    }
    if (json)
        std::cout << (duplicates.empty() ? "]\n" : "\n]\n");
    reportSkipped(finder.skippedCount());
    return duplicates.empty() ? 0 : 2;
}

int runFind(const std::vector<std::string>& args, const CommandContext& context)
{
    const Arguments arguments(args, {{"--json", "--system", "--duplicate-units"},
                                     {{"--unit", "a unit name"}, {"--class", "a class name"}, {"--symbol", "a text"}}});
    const bool json = arguments.has("--json");
    const bool system = arguments.has("--system");
    const bool duplicateUnits = arguments.has("--duplicate-units");
    std::vector<ContentCondition> conditions;
    for (const auto& [option, kind] : {std::pair{"--unit", ContentKind::Unit}, std::pair{"--class", ContentKind::Class},
                                       std::pair{"--symbol", ContentKind::Symbol}})
        for (std::string& text : arguments.values(option)) {
            if (text.empty())
                throw UsageError{std::string(option) + " needs " + (kind == ContentKind::Symbol ? "a text" : "a name")};
            conditions.push_back({kind, std::move(text)});
        }
    if (duplicateUnits && !conditions.empty())
        throw UsageError{"--duplicate-units takes no --unit, --class or --symbol"};
    const std::vector<std::string>& positional = arguments.positional();
    std::string mask;
    if (duplicateUnits) {
        // FOLDER [MASK]; with --system neither, or MASK alone.
        const size_t folders = system ? 0 : 1;
        if (positional.size() < folders || positional.size() > folders + 1)
            throw UsageError{system ? "expected at most MASK" : "expected FOLDER and at most MASK"};
        mask = positional.size() > folders ? positional.back() : std::string("*");
    } else {
        // With --system the folder may be left out.
        if (positional.size() != 2 && !(system && positional.size() == 1))
            throw UsageError{"expected FOLDER and MASK"};
        mask = positional.back();
    }

    const WinePrefix& prefix = context.prefix;
    std::string folder;
    if (system) {
        folder = systemSearchFolder(prefix);
    } else {
        folder = positional.front();
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            throw Error(ErrorKind::NotFound, formatMessage("Folder not found: %s", {folder}));
    }
    if (duplicateUnits)
        return runDuplicateUnits(folder, mask, json);

    QStringList sharedPackages;
    readSharedPackages(prefix, sharedPackages);
    const SharedFileList shared(sharedPackages, &prefix);

    bool first = true;
    size_t skipped = 0;
    if (json)
        std::cout << "[";
    FolderSearchEvents events;
    events.fileFound = [&](const std::string& path) {
        std::optional<std::vector<ContentMatch>> matches;
        if (!conditions.empty()) {
            auto verdict = checkPackageContent(path, conditions);
            if (!verdict) {
                ++skipped;
                return;
            }
            if (!verdict->meetsAll)
                return;
            matches = std::move(verdict->matches);
        }
        const FileRowTexts row = findRowTexts(path, shared);
        if (json)
            std::cout << (first ? "\n  " : ",\n  ");
        std::cout << rowText(row, json, matches);
        first = false;
    };
    FolderSearch search(events);
    search.execute(folder, mask);
    if (json)
        std::cout << (first ? "]\n" : "\n]\n");
    reportSkipped(skipped);
    return 0;
}

CommandRegistrar reg({"find",
                      "find [--json] [--system] [--unit NAME] [--class NAME] [--symbol TEXT] "
                      "[--duplicate-units] FOLDER MASK",
                      "search FOLDER and the folders below it for files matching MASK (* and ?, "
                      "case ignored) and show their facts; --system: the Wine prefix's system folder in place of "
                      "FOLDER, which may then be left out; --unit, --class, --symbol (any number, all must hold): "
                      "only packages containing that unit, declaring that class, exporting a symbol with that text, "
                      "with what matched; --duplicate-units: the units that more than one package of the tree "
                      "contains (MASK may then be left out; exit status 2 when there is one)",
                      runFind});

} // namespace
} // namespace quillon::cli
