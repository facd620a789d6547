// quillon-cli settings: the Delphi 3 IDE's package settings as the System
// page shows them, read from the Wine prefix ($WINEPREFIX, else ~/.wine).
// Reads only; the registry is never written. A registry file that exists
// but cannot be read is named on stderr (one line each), and the settings
// are shown as read without it.

#include "cli/Command.h"
#include "cli/Json.h"
#include "settings/IdeSettingsSnapshot.h"
#include "util/Error.h"

#include <cstdio>
#include <iostream>

namespace quillon::cli {
namespace {

std::string utf8(const QString& s)
{
    return s.toStdString();
}

std::string jsonText(const QString& s)
{
    return jsonString(s.toStdString());
}

std::string jsonOptionalText(const std::optional<FileFactTexts>& facts, QString FileFactTexts::*field)
{
    return facts ? jsonText((*facts).*field) : std::string("null");
}

int runSettings(const std::vector<std::string>& args, const CommandContext& context)
{
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else
            throw UsageError{"unexpected argument '" + a + "'"};
    }
    const WinePrefix& prefix = context.prefix;
    QStringList shared;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(prefix, shared);
    for (const std::string& problem : d.hiveProblems)
        std::fprintf(stderr, "%s\n", errorBoxText(problem).c_str());
    if (d.failure)
        throw Error(*d.failure);

    const struct {
        const char* name;
        int32_t value;
    } options[] = {
        {"ShowPackageDetails", *d.showDetails},
        {"WarnOnPackageRebuild", *d.warnOnRebuild},
        {"DetailedExceptions", *d.detailedExceptions},
        {"FlyOverWatches", *d.flyOverWatches},
        {"EnableCPU", *d.enableCPU},
    };

    std::string out;
    if (json) {
        out += "{\"prefix\": " + jsonString(prefix.folder()) + ",\n \"packages\": [";
        for (qsizetype i = 0; i < d.rows.size(); ++i) {
            const KnownPackageRow& r = d.rows[i];
            const auto& f = r.file.facts;
            out += i ? ",\n  " : "\n  ";
            out += "{\"name\": " + jsonText(r.caption()) + ", \"status\": " + jsonText(r.subItems()[0]) +
                   ", \"description\": " + jsonText(r.description) + ", \"type\": " + jsonText(r.file.type) +
                   ", \"shared\": " + jsonText(r.file.shared) + ", \"location\": " + jsonText(r.file.location) +
                   ", \"size\": " + jsonOptionalText(f, &FileFactTexts::size) +
                   ", \"modified\": " + jsonOptionalText(f, &FileFactTexts::modified) +
                   ", \"created\": " + jsonOptionalText(f, &FileFactTexts::created) +
                   ", \"lastAccess\": " + jsonOptionalText(f, &FileFactTexts::lastAccess) +
                   ", \"links\": " + jsonOptionalText(f, &FileFactTexts::links) + "}";
        }
        out += d.rows.isEmpty() ? "],\n" : "\n ],\n";
        out += " \"defaultPackage\": " + jsonText(*d.defaultPackage) + ",\n";
        out += " \"searchPath\": " + jsonText(*d.searchPath) + ",\n";
        out += " \"dllOutput\": " + jsonText(*d.dllOutputDir) + ",\n";
        out += " \"dcpOutput\": " + jsonText(*d.dcpOutputDir) + ",\n";
        out += " \"options\": {";
        bool first = true;
        for (const auto& o : options) {
            out += std::string(first ? "" : ", ") + "\"" + o.name + "\": " + std::to_string(o.value);
            first = false;
        }
        out += "}}\n";
    } else {
        out += "Prefix: " + prefix.folder() + "\n";
        out += "Known packages: " + std::to_string(d.rows.size()) + "\n";
        if (!d.rows.isEmpty())
            out += "Name\tStatus\tDescription\tType\tShared\tLocation\tSize\tModified\tCreated\tLast Access\t"
                   "TotLinks\n";
        for (const KnownPackageRow& r : d.rows) {
            QStringList cells = r.subItems();
            cells.prepend(r.caption());
            while (cells.size() < 11)
                cells.append(QString());
            out += utf8(cells.join(u'\t')) + "\n";
        }
        out += "Default package: " + utf8(*d.defaultPackage) + "\n";
        out += "Library search path: " + utf8(*d.searchPath) + "\n";
        out += "Package DLL output folder: " + utf8(*d.dllOutputDir) + "\n";
        out += "Package DCP output folder: " + utf8(*d.dcpOutputDir) + "\n";
        for (const auto& o : options)
            out += std::string(o.name) + ": " + std::to_string(o.value) + "\n";
    }
    std::cout << out;
    return 0;
}

CommandRegistrar reg({"settings", "settings [--json]",
                      "show the IDE's known packages and package settings from the Wine prefix", runSettings});

} // namespace
} // namespace quillon::cli
