// quillon-cli ide: the Delphi and C++Builder IDEs of the Wine prefix
// ($WINEPREFIX, else ~/.wine), each one's registered packages, why they
// will not load, and the switches that turn a registration off, on, or
// remove it.
//   ide [--json]                       the IDEs found
//   ide packages [--json] IDE          every registration, in load order
//   ide check [--json] IDE             the problems; exit 2 when there is one
//   ide disable|enable|remove IDE PACKAGE
// IDE is the key's tail ("Delphi\7.0", "BDS\5.0") or the product ("Delphi
// 7"), ignoring case; PACKAGE the stored name or its file name. Only the
// switches write, to user.reg, and never while a wineserver runs for the
// prefix.

#include "cli/Arguments.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "deps/IdeCheck.h"
#include "settings/IdeInstallations.h"
#include "settings/IdeSettings.h"
#include "util/Error.h"

#include <cstdio>
#include <iostream>

namespace quillon::cli {
namespace {

// A value that is there but empty stays an empty JSON string; only a missing one becomes null.
// jsonOrNull below differs in just that point.
std::string jsonOptional(const std::optional<std::string>& s)
{
    return s ? jsonString(*s) : std::string("null");
}

// For fields held as a plain string, where empty stands for "no value": an empty text becomes
// null, so it cannot be told from a missing one.
std::string jsonOrNull(const std::string& s)
{
    return s.empty() ? std::string("null") : jsonString(s);
}

std::string jsonBool(bool b)
{
    return b ? "true" : "false";
}

// Serves both the plain table and the JSON. None leaves the switch and gives an empty text, which
// jsonOrNull turns into null. The switch has no default, so a compiler that checks enum switches
// can point out a new DisabledBy value.
std::string disabledByText(DisabledBy by)
{
    switch (by) {
    case DisabledBy::DisabledPackages:
        return "Disabled Packages";
    case DisabledBy::Underscore:
        return "underscore";
    case DisabledBy::None:
        break;
    }
    return {};
}

// Goes to standard error so that standard output holds only the listing or the JSON. The problems
// are only reported: the command goes on and its exit status does not change.
void reportRegistryProblems(const WinePrefix& prefix)
{
    for (const std::string& problem : registryProblems(prefix))
        std::fprintf(stderr, "%s\n", terminalText(problem).c_str());
}

// Turns the user's text into one IDE, searching the prefix anew on each call. A text that findIde
// cannot settle ends the command with its failure as an Error, so callers need no check of their
// own. The result is a copy because the list searched is a temporary.
IdeInstallation chooseIde(const WinePrefix& prefix, const std::string& text)
{
    auto ide = findIde(findIdes(prefix), QString::fromStdString(text));
    if (!ide)
        throw Error(ide.failure());
    return *ide;
}

// Lists what findIdes returns and gives exit status 0 even when there is none: the JSON is then an
// empty array, the plain text a single sentence without the heading row.
int listIdes(const WinePrefix& prefix, bool json)
{
    const std::vector<IdeInstallation> ides = findIdes(prefix);
    // The whole answer is collected here and written once at the end, so an exception on the way
    // leaves standard output empty.
    std::string out;
    if (json) {
        out += "[";
        for (size_t i = 0; i < ides.size(); ++i) {
            const IdeInstallation& ide = ides[i];
            std::string problemsJson;
            for (size_t k = 0; k < ide.problems.size(); ++k)
                problemsJson += (k ? ", " : "") + jsonString(ide.problems[k]);
            std::string personalities;
            for (qsizetype k = 0; k < ide.personalities.size(); ++k)
                personalities += (k ? ", " : "") + jsonText(ide.personalities[k]);
            // The separator goes before each object, so no comma follows the last one. The closing
            // text matches it: with no IDE the output is "[]", otherwise the bracket stands on a
            // line of its own.
            out += i ? ",\n " : "\n ";
            out += "{\"key\": " + jsonText(ide.key()) +
                   ", \"product\": " + (ide.product.isEmpty() ? std::string("null") : jsonText(ide.product)) +
                   ", \"personalities\": [" + personalities +
                   "], \"root\": " + (ide.root.isEmpty() ? std::string("null") : jsonText(ide.root)) +
                   ", \"rootPath\": " + jsonOptional(ide.rootPath) + ", \"installed\": " + jsonBool(ide.installed) +
                   ", \"userSettings\": " + jsonBool(ide.userSettings) + ", \"problems\": [" + problemsJson + "]}";
        }
        out += ides.empty() ? "]\n" : "\n]\n";
    } else {
        if (ides.empty())
            out += "No Delphi or C++Builder IDE in the Wine prefix " + prefix.folder() + "\n";
        else
            out += "IDE\tProduct\tPersonalities\tRoot\tSettings\n";
        for (const IdeInstallation& ide : ides) {
            // User settings win in the Settings column: "user" whenever they exist, "defaults
            // only" for an installed IDE without them, "none" when neither holds. The JSON gives
            // the two facts separately as "userSettings" and "installed".
            out += utf8Text(ide.tail()) + "\t" + utf8Text(ide.displayName()) + "\t" +
                   utf8Text(ide.personalities.join(QStringLiteral(", "))) + "\t" + utf8Text(ide.root) + "\t" +
                   (ide.userSettings ? "user" : (ide.installed ? "defaults only" : "none")) + "\n";
            for (const std::string& problem : ide.problems)
                out += "  problem: " + problem + "\n";
        }
    }
    std::cout << out;
    return 0;
}

// Shows the registrations in the order readIdePackages returns them, switched off ones included,
// then the library values per platform. Problems met while reading go to standard error and leave
// the exit status at 0.
int listPackages(const WinePrefix& prefix, const std::string& ideText, bool json)
{
    const IdeInstallation ide = chooseIde(prefix, ideText);
    const IdePackages packages = readIdePackages(prefix, ide);
    for (const std::string& problem : packages.problems)
        std::fprintf(stderr, "%s\n", terminalText(problem).c_str());
    std::string out;
    if (json) {
        out += "{\"ide\": " + jsonText(ide.key()) + ", \"defaults\": " + jsonBool(packages.defaults) +
               ",\n \"packages\": [";
        for (size_t i = 0; i < packages.registrations.size(); ++i) {
            const IdeRegistration& r = packages.registrations[i];
            // The registration holds only what the registry says; found, compiler and usage come
            // from this further read, made once for each registration in either output.
            const IdePackageFacts facts = readIdePackageFacts(r);
            out += i ? ",\n  " : "\n  ";
            out += "{\"list\": " + jsonText(ideListName(r.list)) + ", \"name\": " + jsonText(r.name) +
                   ", \"path\": " + jsonOptional(r.path) + ", \"description\": " + jsonText(r.description) +
                   ", \"enabled\": " + jsonBool(r.enabled()) +
                   ", \"disabledBy\": " + jsonOrNull(disabledByText(r.disabledBy)) +
                   ", \"found\": " + jsonBool(facts.found) + ", \"compiler\": " + jsonOptional(facts.compiler) +
                   ", \"usage\": " + jsonOptional(facts.usage) + "}";
        }
        out += packages.registrations.empty() ? "],\n" : "\n ],\n";
        out += " \"library\": [";
        for (size_t i = 0; i < packages.library.size(); ++i) {
            const IdeLibrary& lib = packages.library[i];
            out += i ? ",\n  " : "\n  ";
            // An empty platform becomes null here; the plain text leaves the word out, giving
            // "Library: NAME: TEXT" in place of "Library PLATFORM: NAME: TEXT".
            out += "{\"platform\": " + (lib.platform.isEmpty() ? std::string("null") : jsonText(lib.platform)) +
                   ", \"values\": {";
            for (size_t k = 0; k < lib.values.size(); ++k)
                out += (k ? ", " : "") + jsonText(lib.values[k].first) + ": " + jsonText(lib.values[k].second);
            out += "}}";
        }
        out += packages.library.empty() ? "]}\n" : "\n ]}\n";
    } else {
        out += utf8Text(ide.displayName()) + " (" + utf8Text(ide.key()) + ")" +
               (packages.defaults ? ", the installation's defaults (no user settings yet)" : "") + "\n";
        out += "List\tName\tEnabled\tFound\tCompiler\tUsage\tDescription\n";
        for (const IdeRegistration& r : packages.registrations) {
            const IdePackageFacts facts = readIdePackageFacts(r);
            // A registration that is off names its cause in the Enabled column, such as "no
            // (underscore)". A compiler or usage that is not known leaves its cell empty, so the
            // number of tabs stays the same in every row.
            out += utf8Text(ideListName(r.list)) + "\t" + utf8Text(r.name) + "\t" +
                   (r.enabled() ? std::string("yes") : "no (" + disabledByText(r.disabledBy) + ")") + "\t" +
                   (facts.found ? "yes" : "no") + "\t" + facts.compiler.value_or("") + "\t" + facts.usage.value_or("") +
                   "\t" + utf8Text(r.description) + "\n";
        }
        for (const IdeLibrary& lib : packages.library)
            for (const auto& [name, text] : lib.values)
                out += "Library" + (lib.platform.isEmpty() ? std::string() : " " + utf8Text(lib.platform)) + ": " +
                       utf8Text(name) + ": " + utf8Text(text) + "\n";
    }
    std::cout << out;
    return 0;
}

// Passes the registrations to checkIde and prints its report. Exit status 2 depends on
// report.problems alone: problems met while reading the registrations are printed to standard
// error but do not count.
int checkPackages(const WinePrefix& prefix, const std::string& ideText, bool json)
{
    const IdeInstallation ide = chooseIde(prefix, ideText);
    const IdePackages packages = readIdePackages(prefix, ide);
    for (const std::string& problem : packages.problems)
        std::fprintf(stderr, "%s\n", terminalText(problem).c_str());
    const IdeCheckReport report = checkIde(prefix, ide, packages);
    std::string out;
    if (json) {
        out += "{\"ide\": " + jsonText(ide.key()) + ", \"checked\": " + std::to_string(report.checked) +
               ",\n \"problems\": [";
        for (size_t i = 0; i < report.problems.size(); ++i) {
            const IdeProblem& p = report.problems[i];
            out += i ? ",\n  " : "\n  ";
            // Details that a problem leaves empty come out as null, so every object has the same
            // keys whatever its kind. The text is written as a string in any case.
            out += std::string("{\"kind\": ") + jsonString(ideProblemKindText(p.kind)) +
                   ", \"list\": " + jsonText(ideListName(p.list)) + ", \"package\": " + jsonText(p.package) +
                   ", \"name\": " + jsonText(p.name) + ", \"required\": " + jsonOrNull(p.required) +
                   ", \"compiler\": " + jsonOrNull(p.compiler) + ", \"unit\": " + jsonOrNull(p.unit) +
                   ", \"other\": " + (p.other.isEmpty() ? std::string("null") : jsonText(p.other)) +
                   ", \"import\": " + jsonOrNull(p.import) + ", \"text\": " + jsonString(p.text) + "}";
        }
        out += report.problems.empty() ? "]}\n" : "\n ]}\n";
    } else {
        for (const IdeProblem& p : report.problems)
            out += std::string(ideProblemKindText(p.kind)) + "\t" + terminalText(p.text) + "\n";
        // The plain text ends with this summary in both cases. With 40 packages checked and 3
        // problems it starts "3 problems in 40 enabled packages of".
        out += report.problems.empty()
                   ? "No problems in " + std::to_string(report.checked) + " enabled packages of " +
                         utf8Text(ide.displayName()) + "\n"
                   : std::to_string(report.problems.size()) + " problems in " + std::to_string(report.checked) +
                         " enabled packages of " + utf8Text(ide.displayName()) + "\n";
    }
    std::cout << out;
    return report.problems.empty() ? 0 : 2;
}

// Finds the IDE and the registration first, then hands the stored entry to the function that makes
// the change. Any failure throws before the confirmation is printed. The action must be one that
// runIde has let through.
int switchPackage(const WinePrefix& prefix, const std::string& action, const std::string& ideText,
                  const std::string& packageText)
{
    const IdeInstallation ide = chooseIde(prefix, ideText);
    const IdePackages packages = readIdePackages(prefix, ide);
    auto found = findRegistration(packages, QString::fromStdString(packageText));
    if (!found)
        throw Error(found.failure());
    const IdeRegistration& r = *found;
    Status done;
    std::string verb;
    if (action == "disable") {
        done = disableIdePackage(prefix, ide, r);
        verb = "Disabled";
    } else if (action == "enable") {
        // What will stop it from loading, said before it is switched on.
        IdePackages alone = packages;
        // The check runs on a copy in which this one registration counts as enabled, since it has
        // to be judged as it will be after the switch. The others keep their state. List and name
        // together identify it, because the same name may stand in more than one list.
        for (IdeRegistration& other : alone.registrations)
            if (other.list == r.list && other.name == r.name)
                other.disabledBy = DisabledBy::None;
        // Only problems of this registration are shown; those of other packages are left to "ide
        // check". They are warnings: the package is enabled afterwards whatever was found.
        for (const IdeProblem& p : checkIde(prefix, ide, alone).problems)
            if (p.list == r.list && p.name == r.name)
                std::fprintf(stderr, "warning: %s\n", terminalText(p.text).c_str());
        done = enableIdePackage(prefix, ide, r);
        verb = "Enabled";
    } else {
        // Taken for every action other than disable and enable. A new action word let through by
        // runIde needs a branch of its own above, or it would remove the registration.
        done = removeIdePackage(prefix, ide, r);
        verb = "Removed";
    }
    // One check serves all three switches, so the confirmation below appears only after a change
    // that succeeded.
    if (!done)
        throw Error(done.failure());
    std::cout << verb << " " << terminalText(r.name) << " (" << utf8Text(ideListName(r.list)) << ") in "
              << utf8Text(ide.displayName()) << "\n";
    return 0;
}

// The first word picks the action, and none at all means the list of IDEs. The number of words is
// checked here, so the functions called can rely on having their IDE and PACKAGE texts.
int runIde(const std::vector<std::string>& args, const CommandContext& context)
{
    const Arguments arguments(args, {{"--json"}, {}});
    const bool json = arguments.has("--json");
    const std::vector<std::string>& words = arguments.positional();
    // Runs before the words are looked at, so registry problems are shown for every action, even
    // when a usage error follows.
    reportRegistryProblems(context.prefix);
    if (words.empty())
        return listIdes(context.prefix, json);
    const std::string& action = words[0];
    if (action == "packages" || action == "check") {
        if (words.size() < 2)
            throw UsageError{"no IDE given"};
        // An unquoted product name ends up here: "ide check Delphi 7" arrives as three words and
        // is refused with "unexpected argument '7'".
        if (words.size() > 2)
            throw UsageError{"unexpected argument '" + words[2] + "'"};
        return action == "packages" ? listPackages(context.prefix, words[1], json)
                                    : checkPackages(context.prefix, words[1], json);
    }
    if (action == "disable" || action == "enable" || action == "remove") {
        // Refused rather than ignored, because the switches print only a plain sentence and a
        // script would wait for JSON in vain.
        if (json)
            throw UsageError{"--json is for the IDEs, their packages and the check"};
        // The count includes the action itself: disable, IDE and PACKAGE make three.
        if (words.size() != 3)
            throw UsageError{words.size() < 3 ? "an IDE and a PACKAGE are needed" : "too many arguments"};
        return switchPackage(context.prefix, action, words[1], words[2]);
    }
    // Actions are compared exactly, so "Check" is unknown although IDE names ignore case.
    throw UsageError{"unknown action '" + action + "'"};
}

// Nothing in this file calls runIde; it is reached through this object, whose constructor runs at
// program start.
CommandRegistrar reg({"ide",
                      "ide [--json] | ide packages [--json] IDE | ide check [--json] IDE | "
                      "ide disable|enable|remove IDE PACKAGE",
                      "the Delphi and C++Builder IDEs of the Wine prefix, their packages, the check and the switches",
                      runIde});

} // namespace
} // namespace quillon::cli
