/*
 * Goes through the enabled package registrations of an IDE in order, resolves the dependency set
 * of each one's file and turns what it finds into problems with a finished line of text. Each
 * registration is resolved on its own, but two tables carry over from one to the next: the file
 * names met so far and the units already held. Both are kept apart for 32-bit and 64-bit lists.
 * Because the first entry in a table stays, later registrations are reported against the earliest
 * one, and the order of the registrations decides which of two gets the problem.
 */
#include "deps/IdeCheck.h"

#include "deps/DependencyResolver.h"

#include <QHash>

#include <filesystem>

namespace quillon {

namespace {

using Kind = IdeProblem::Kind;

// Names the lists to leave out, so a list added to the enum counts as a package list until it is
// excluded here.
bool isPackageList(IdeList list)
{
    return list != IdeList::Experts && list != IdeList::ExpertsX64;
}

// The error_code overload reports a failed lookup as false instead of throwing, so a path that
// cannot be examined counts as not being a file.
bool isFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Gives the text as UTF-8 and adds no quotation marks.
std::string quoted(const QString& text)
{
    return text.toStdString();
}

} // namespace

const char* ideProblemKindText(Kind kind)
{
    switch (kind) {
    case Kind::MissingFile:
        return "missing file";
    case Kind::NotAPackage:
        return "not a package";
    case Kind::OtherCompiler:
        return "other compiler";
    case Kind::MissingPackage:
        return "missing package";
    case Kind::MissingExport:
        return "missing export";
    case Kind::DuplicateUnit:
        return "duplicate unit";
    case Kind::RegisteredTwice:
        return "registered twice";
    }
    // Only a value without a case above gets here.
    return "";
}

IdeCheckReport checkIde(const WinePrefix& prefix, const IdeInstallation& ide, const IdePackages& packages,
                        const IdeCheckCallbacks& callbacks)
{
    IdeCheckReport report;
    const std::string ideName = ide.displayName().toStdString();
    // Indices of the registrations to check, collected beforehand so that progress has its total
    // from the start. They stay indices into packages.registrations, which is what a problem
    // stores.
    std::vector<size_t> todo;
    for (size_t i = 0; i < packages.registrations.size(); ++i) {
        const IdeRegistration& r = packages.registrations[i];
        if (r.enabled() && isPackageList(r.list))
            todo.push_back(i);
    }

    // The search of each platform's lists, as the loader goes.
    auto searchFor = [&](bool x64) {
        // The order of extraFolders is the order of the search: the IDE's folders, then the system
        // folder if the prefix has one for this platform, then the PATH folders. Changing it can
        // make a different copy of a package be found.
        DependencySearch search;
        search.extraFolders = x64 ? packages.ideFolders64 : packages.ideFolders32;
        if (const auto system = prefix.systemFolderFor(x64 ? Platform::Win64 : Platform::Win32))
            search.extraFolders.push_back(*system);
        for (const std::string& folder : x64 ? packages.pathFolders64 : packages.pathFolders32)
            search.extraFolders.push_back(folder);
        return search;
    };
    // Built once here, as the folders depend on the platform and not on the registration.
    const DependencySearch search32 = searchFor(false);
    const DependencySearch search64 = searchFor(true);

    // Per platform: the first registration of each file name, and the
    // registration that holds each unit (case-folded names).
    QHash<QString, size_t> firstOfFile[2];
    QHash<QString, std::pair<size_t, std::string>> unitHolder[2];

    for (size_t done = 0; done < todo.size(); ++done) {
        // Asked between registrations, so one that has begun is finished before the check stops.
        if (callbacks.cancelled && callbacks.cancelled()) {
            report.cancelled = true;
            break;
        }
        const size_t index = todo[done];
        const IdeRegistration& r = packages.registrations[index];
        const bool x64 = isX64List(r.list);
        const std::string listName = ideListName(r.list).toStdString();
        const std::string head = ideName + ", " + listName + ", " + quoted(r.fileName()) + ": ";
        // Adds a problem with the fields common to the kinds filled in and returns it for the
        // caller to add the rest. The reference points into report.problems and is good only until
        // the next call, which may move the elements.
        auto problem = [&](Kind kind, const std::string& text) -> IdeProblem& {
            IdeProblem p;
            p.kind = kind;
            p.registration = index;
            p.list = r.list;
            p.name = r.name;
            p.package = r.fileName();
            p.text = head + text;
            report.problems.push_back(std::move(p));
            return report.problems.back();
        };

        const QString fileKey = r.fileName().toCaseFolded();
        // Set for a file name met before in lists of the same width. The other checks still run
        // for it; only the unit comparison at the end is skipped.
        bool second = false;
        if (const auto first = firstOfFile[x64].constFind(fileKey); first != firstOfFile[x64].cend()) {
            const IdeRegistration& earlier = packages.registrations[*first];
            second = true;
            problem(Kind::RegisteredTwice, "registered twice; " + ideListName(earlier.list).toStdString() +
                                               " already has " + quoted(earlier.name))
                .other = earlier.name;
        } else {
            firstOfFile[x64].insert(fileKey, index);
        }

        // Counted ahead of the early exits below, so a registration whose file is missing or is no
        // package still counts as checked.
        ++report.checked;
        if (callbacks.progress)
            callbacks.progress(done + 1, todo.size());
        // The two texts tell apart a stored path that could not be mapped into the prefix and one
        // that could but has no regular file at its end. Nothing further can be examined in either
        // case.
        if (!r.path || !isFile(*r.path)) {
            problem(Kind::MissingFile, r.path ? "the file " + quoted(r.file) + " does not exist"
                                              : "the path " + quoted(r.file) + " leads nowhere in the Wine prefix");
            continue;
        }
        auto resolved = resolveDependencies(*r.path, x64 ? search64 : search32);
        // Fails only when the registered file itself cannot be read; trouble with a required
        // package comes back inside the report and is handled below.
        if (!resolved) {
            problem(Kind::NotAPackage, "the file is not a package (" + resolved.failure().what +
                                           (resolved.failure().cause.empty() ? "" : ": " + resolved.failure().cause) +
                                           ")");
            continue;
        }
        const DependencyReport& set = *resolved;
        // The resolver puts the root first, so index 0 is the registered package and the loops
        // over its requirements start at 1.
        const DependencyPackage& root = set.packages.front();

        // Its own compiler and platform, then those of what it requires.
        if (root.compiler && ide.packageNumber != 0 && root.compiler->number != ide.packageNumber)
            problem(Kind::OtherCompiler, "built by " + root.compiler->text + ", not by " + ideName + "'s compiler")
                .compiler = root.compiler->text;
        // Independent of the compiler number, so a package can get both problems, and this one is
        // tested even when the IDE's number is 0.
        if (root.platform != (x64 ? Platform::Win64 : Platform::Win32))
            problem(Kind::OtherCompiler, "a " + std::string(platformText(root.platform)) + " package in a " +
                                             (x64 ? "64-bit" : "32-bit") + " list")
                .compiler = platformText(root.platform);
        for (size_t i = 1; i < set.packages.size(); ++i) {
            const DependencyPackage& p = set.packages[i];
            // Without a compiler on both sides there is nothing to compare. Packages that were not
            // found are left to the next loop.
            if (p.status != DependencyStatus::Found || !p.compiler || ide.packageNumber == 0 ||
                p.compiler->number == ide.packageNumber)
                continue;
            IdeProblem& q = problem(Kind::OtherCompiler,
                                    "requires " + p.name + ", which " + p.compiler->text + " built, not " + ideName);
            q.required = p.name;
            q.compiler = p.compiler->text;
        }
        for (size_t i = 1; i < set.packages.size(); ++i) {
            const DependencyPackage& p = set.packages[i];
            if (p.status == DependencyStatus::Found)
                continue;
            std::string why;
            if (p.status == DependencyStatus::Missing)
                why = "which is not in any folder the loader searches";
            else
                why = "which cannot be loaded: " + p.failure.what;
            // Index 0 is the root, so a direct requirement needs no further word. Otherwise the
            // first requirer is named: if the root requires A and A requires the missing B, the
            // text is "requires B (through A), which is not in any folder the loader searches".
            const std::string by = p.requiredBy.empty() || p.requiredBy.front() == 0
                                       ? std::string()
                                       : " (through " + set.packages[p.requiredBy.front()].name + ")";
            problem(Kind::MissingPackage, "requires " + p.name + by + ", " + why).required = p.name;
        }
        for (const DependencyProblem& dp : set.problems) {
            // Missing and unreadable packages were already reported from their status above, so
            // taking those kinds here as well would list them twice.
            if (dp.kind != DependencyProblem::Kind::MissingExport || dp.packages.size() < 2)
                continue;
            const DependencyPackage& importer = set.packages[dp.packages[0]];
            const DependencyPackage& required = set.packages[dp.packages[1]];
            const std::string import = dp.ordinal ? "ordinal " + std::to_string(*dp.ordinal) : dp.name;
            // The registration's own name is already in the head of the line, so an importer is
            // named only when it is a required package.
            const std::string who = dp.packages[0] == 0 ? std::string() : importer.name + " ";
            IdeProblem& q = problem(Kind::MissingExport, who + "imports " + import + " from " + required.name +
                                                             ", which does not export it (\"The procedure entry "
                                                             "point could not be located\")");
            q.required = required.name;
            q.import = import;
        }

        // The units it brings, against the packages loaded before it.
        if (second)
            continue;
        // Only the root's units are compared and recorded; a required package takes part when it
        // is registered itself. Registrations that left the loop earlier hold no units.
        for (const LoadedUnit& unit : root.units) {
            const QString folded = QString::fromUtf8(unit.name).toCaseFolded();
            if (folded == u"sysinit")
                continue;
            const auto holder = unitHolder[x64].constFind(folded);
            // The first package to bring a unit stays its holder. If A, B and C all contain Utils,
            // B and C are both reported against A. The key is case-folded, so "Utils" and "UTILS"
            // are the same unit, while the text keeps the spelling of the later package.
            if (holder == unitHolder[x64].cend()) {
                unitHolder[x64].insert(folded, {index, unit.name});
                continue;
            }
            const IdeRegistration& other = packages.registrations[holder->first];
            IdeProblem& q = problem(Kind::DuplicateUnit,
                                    "package " + quoted(other.fileName()) + " already contains unit " + unit.name);
            q.unit = unit.name;
            q.other = other.name;
        }
    }
    return report;
}

} // namespace quillon
