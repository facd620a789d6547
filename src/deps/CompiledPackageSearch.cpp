/*
 * Turns a package's library file name into the .dcp names it may have, then tries them folder by
 * folder until one is a regular file. The name rules and the folder lookup are kept apart, so the
 * candidates are worked out once and reused for each place. A separate step gathers folders from
 * the IDE settings of a Wine prefix, which a caller can pass in as further places. Nothing is kept
 * between calls, and finding nothing gives an empty result.
 */
#include "deps/CompiledPackageSearch.h"

#include "settings/IdeInstallations.h"
#include "util/AsciiText.h"
#include "util/PathText.h"

#include <QString>

#include <algorithm>
#include <filesystem>

namespace quillon {

// "bplFoo.so" has the base "bplFoo" and gives "Foo.dcp". The prefix goes only when something
// follows it, so "bpl.so" still gives "bpl.dcp".
std::string compiledPackageFileName(std::string_view packageFile)
{
    std::string base = baseFileName(packageFile);
    if (base.empty())
        return {};
    // A Linux package library carries the "bpl" prefix before the name.
    if (sameAsciiIgnoringCase(extractFileExt(packageFile), ".so") && base.size() > 3 &&
        sameAsciiIgnoringCase(std::string_view(base).substr(0, 3), "bpl"))
        base = base.substr(3);
    return base + ".dcp";
}

namespace {

bool isFolder(const std::string& path)
{
    // With an error code the test does not throw: a path that cannot be examined counts as no
    // folder.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::optional<std::string> inFolder(const std::string& folder, const QString& fileName)
{
    // An empty folder means the current directory; the replacement also keeps dir.back() below off
    // an empty string.
    const std::string dir = folder.empty() ? std::string(".") : folder;
    const std::optional<std::string> entry = findFolderEntry(dir, fileName);
    if (!entry)
        return std::nullopt;
    // The entry's own spelling on disk is used, not the requested one, since the match ignores
    // case.
    const std::string path = dir.back() == '/' ? dir + *entry : dir + "/" + *entry;
    std::error_code ec;
    // A directory that happens to bear the name is passed over, and the search goes on.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    return path;
}

} // namespace

std::vector<std::string> compiledPackageFileNames(std::string_view packageFile,
                                                  const std::optional<std::string>& ownName)
{
    // "vcl70.bpl" with the own name "vcl" gives "vcl70.dcp", then "vcl.dcp"; with the own name
    // "VCL70" only the first stays.
    std::vector<std::string> names;
    if (std::string byFile = compiledPackageFileName(packageFile); !byFile.empty())
        names.push_back(std::move(byFile));
    // An own name is a plain identifier; anything else is not a file name.
    if (ownName && !ownName->empty() && isAscii(*ownName) && ownName->find_first_of("/\\:") == std::string::npos &&
        (names.empty() || !sameAsciiIgnoringCase(names.front(), *ownName + ".dcp")))
        names.push_back(*ownName + ".dcp");
    return names;
}

std::optional<std::string> findCompiledPackage(std::string_view packageFile, const std::vector<std::string>& folders,
                                               const std::optional<std::string>& ownName)
{
    const std::vector<std::string> names = compiledPackageFileNames(packageFile, ownName);
    std::vector<std::string> places{std::string(extractFilePath(packageFile))};
    places.insert(places.end(), folders.begin(), folders.end());
    // Folders form the outer loop, so either name in an earlier folder beats both names in a later
    // one.
    for (const std::string& folder : places) {
        for (const std::string& name : names) {
            const QString fileName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
            if (auto found = inFolder(folder, fileName))
                return found;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ideDcpFolders(const WinePrefix& prefix)
{
    std::vector<std::string> folders;
    if (!prefix.exists())
        return folders;
    WinePathMapper mapper(prefix);
    for (const IdeInstallation& ide : findIdes(prefix)) {
        const IdePackages packages = readIdePackages(prefix, ide);
        const QString setting =
            ide.isDelphi3() ? QStringLiteral("PackageDCPOutputDir") : QStringLiteral("Package DCP Output");
        for (const IdeLibrary& library : packages.library)
            for (const auto& [name, text] : library.values) {
                if (name != setting || text.trimmed().isEmpty())
                    continue;
                const QString platform = library.platform.isEmpty() ? QStringLiteral("Win32") : library.platform;
                const std::optional<std::string> path =
                    mapper.unixPath(resolveIdeMacros(prefix, ide, text.trimmed(), platform));
                // Two IDEs or platforms may resolve to one folder; the first mention keeps its
                // place in the order.
                if (path && isFolder(*path) && std::find(folders.begin(), folders.end(), *path) == folders.end())
                    folders.push_back(*path);
            }
    }
    return folders;
}

} // namespace quillon
