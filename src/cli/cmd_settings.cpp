// quillon-cli settings: the Delphi 3 IDE's package settings as the System
// page shows them, read from the Wine prefix ($WINEPREFIX, else ~/.wine).
// Reads only; the registry is never written. A registry file that exists
// but cannot be read is named on stderr (one line each), and the settings
// are shown as read without it.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "settings/IdeSettingsSnapshot.h"
#include "util/Error.h"

#include <cstdio>
#include <iostream>

namespace quillon::cli {
namespace {

// The pointer to member picks which text to take, so one helper serves all five file facts.
// Without facts each of them becomes null, which a script can tell from an empty text.
std::string jsonOptionalText(const std::optional<FileFactTexts>& facts, QString FileFactTexts::*field)
{
    return facts ? jsonText((*facts).*field) : std::string("null");
}

int runSettings(const std::vector<std::string>& args, const CommandContext& context)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    // Stray arguments are refused before the prefix is read.
    if (!arguments.positional().empty())
        throw UsageError{"unexpected argument '" + arguments.positional()[0] + "'"};
    const WinePrefix& prefix = context.prefix;
    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(prefix, shared);
    // These lines come before the status check, so they still appear when the next step throws. By
    // themselves they leave the exit code at 0.
    for (const std::string& problem : d.hiveProblems)
        std::fprintf(stderr, "%s\n", errorBoxText(problem).c_str());
    if (!d.status)
        throw Error(d.status.failure());

    // The order of the output.
    const IdeSetting texts[] = {IdeSetting::DefaultPackage, IdeSetting::SearchPath, IdeSetting::DllOutputDir,
                                IdeSetting::DcpOutputDir};
    // Both output forms walk these two arrays, which keeps their order the same. The results of
    // text() and option() are dereferenced untested, so a setting must stand in the array that
    // matches its kind.
    const IdeSetting options[] = {IdeSetting::ShowPackageDetails, IdeSetting::WarnOnPackageRebuild,
                                  IdeSetting::DetailedExceptions, IdeSetting::FlyOverWatches, IdeSetting::EnableCPU};

    std::string out;
    if (json) {
        out += "{\"prefix\": " + jsonString(prefix.folder()) + ",\n \"packages\": [";
        for (qsizetype i = 0; i < d.rows.size(); ++i) {
            const KnownPackageRow& r = d.rows[i];
            const auto& f = r.file.facts;
            // Each object starts its own line and only the later ones put a comma first. Two rows
            // give "[", a line with the first object, a comma, a line with the second, then the
            // closing bracket on a line of its own.
            out += i ? ",\n  " : "\n  ";
            out += "{\"name\": " + jsonText(r.caption()) +
                   ", \"status\": " + jsonText(r.cellText(KnownPackageColumn::Status)) +
                   ", \"description\": " + jsonText(r.description) + ", \"type\": " + jsonText(r.file.type) +
                   ", \"shared\": " + jsonText(r.file.shared) + ", \"location\": " + jsonText(r.file.location) +
                   ", \"size\": " + jsonOptionalText(f, &FileFactTexts::size) +
                   ", \"modified\": " + jsonOptionalText(f, &FileFactTexts::modified) +
                   ", \"created\": " + jsonOptionalText(f, &FileFactTexts::created) +
                   ", \"lastAccess\": " + jsonOptionalText(f, &FileFactTexts::lastAccess) +
                   ", \"links\": " + jsonOptionalText(f, &FileFactTexts::links) + "}";
        }
        // With no rows the bracket closes directly, giving "packages": [].
        out += d.rows.isEmpty() ? "],\n" : "\n ],\n";
        // Every line can end in a comma because the options object always follows as the last
        // member.
        for (IdeSetting t : texts)
            out += std::string(" \"") + ideSettingInfo(t).jsonKey + "\": " + jsonText(*d.text(t)) + ",\n";
        out += " \"options\": {";
        bool first = true;
        for (IdeSetting o : options) {
            // Option values go out as bare numbers, not as true or false.
            out += std::string(first ? "" : ", ") + "\"" + ideSettingInfo(o).jsonKey +
                   "\": " + std::to_string(*d.option(o));
            first = false;
        }
        out += "}}\n";
    } else {
        out += "Prefix: " + prefix.folder() + "\n";
        out += "Known packages: " + std::to_string(d.rows.size()) + "\n";
        // The title line is left out when there are no rows, so the count of 0 is followed
        // directly by the settings.
        if (!d.rows.isEmpty()) {
            QStringList titles;
            for (const char* title : KnownPackageColumnTitles)
                titles << QLatin1String(title);
            out += utf8Text(titles.join(u'\t')) + "\n";
        }
        for (const KnownPackageRow& r : d.rows) {
            QStringList cells;
            // The cast relies on the column values running from 0 to kKnownPackageColumnCount - 1,
            // in the order of the titles above them. A new column needs its title at the same
            // position.
            for (int c = 0; c < kKnownPackageColumnCount; ++c)
                cells << r.cellText(static_cast<KnownPackageColumn>(c));
            out += utf8Text(cells.join(u'\t')) + "\n";
        }
        for (IdeSetting t : texts)
            out += std::string(ideSettingInfo(t).caption) + ": " + utf8Text(*d.text(t)) + "\n";
        for (IdeSetting o : options)
            out += std::string(ideSettingInfo(o).caption) + ": " + std::to_string(*d.option(o)) + "\n";
    }
    // This goes through std::cout, not stdio, and main flushes it after the command returns.
    std::cout << out;
    return 0;
}

CommandRegistrar reg({"settings", "settings [--json]",
                      "show the IDE's known packages and package settings from the Wine prefix", runSettings});

} // namespace
} // namespace quillon::cli
