// quillon-cli find: the folder search of the SmartFind page. Prints the
// rows the report would show, in the order found, one per line as they are
// found: name, location, size, type, shared, modified, created, last
// access, links, separated by tabs (the fact columns empty for a file that
// cannot be opened). --json prints an array of objects with those fields
// (null for the missing facts). --system searches the Wine prefix's system
// folder ($WINEPREFIX, else ~/.wine) in place of FOLDER; without one the
// search is empty. In the plain text, control characters in names and
// folders are shown as \xNN (terminalText in cli/Json.h).

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "search/FindReport.h"
#include "search/FolderSearch.h"
#include "settings/IdeSettings.h"
#include "util/Error.h"

#include <iostream>

#include <sys/stat.h>

namespace quillon::cli {
namespace {

std::string jsonText(const QString& s)
{
    return jsonString(s.toStdString());
}

std::string rowText(const FileRowTexts& row, bool json)
{
    const QStringList cells = findRowCells(row);
    if (!json) {
        // Names and folders may hold control characters: escaped.
        std::string line;
        for (qsizetype i = 0; i < cells.size(); ++i)
            line += (i ? "\t" : "") + terminalText(cells[i]);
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
    return out + "}";
}

int runFind(const std::vector<std::string>& args, const CommandContext& context)
{
    const Arguments arguments(args, {{"--json", "--system"}, {}});
    const bool json = arguments.has("--json");
    const bool system = arguments.has("--system");
    const std::vector<std::string>& positional = arguments.positional();
    // With --system the folder may be left out.
    if (positional.size() != 2 && !(system && positional.size() == 1))
        throw UsageError{"expected FOLDER and MASK"};
    const std::string& mask = positional.back();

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

    QStringList sharedPackages;
    readSharedPackages(prefix, sharedPackages);
    const SharedFileList shared(sharedPackages, &prefix);

    bool first = true;
    if (json)
        std::cout << "[";
    FolderSearchEvents events;
    events.fileFound = [&](const std::string& path) {
        const FileRowTexts row = findRowTexts(path, shared);
        if (json)
            std::cout << (first ? "\n  " : ",\n  ");
        std::cout << rowText(row, json);
        first = false;
    };
    FolderSearch search(events);
    search.execute(folder, mask);
    if (json)
        std::cout << (first ? "]\n" : "\n]\n");
    return 0;
}

CommandRegistrar reg({"find", "find [--json] [--system] FOLDER MASK",
                      "search FOLDER and the folders below it for files matching MASK (* and ?, "
                      "case ignored) and show their facts; --system: the Wine prefix's system folder in place of "
                      "FOLDER, which may then be left out",
                      runFind});

} // namespace
} // namespace quillon::cli
