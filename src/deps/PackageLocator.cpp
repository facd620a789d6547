/*
 * Builds an ordered list of folders once, in the constructor, and then looks up package files in
 * it. Folders are made absolute and cleaned before they are compared, so a repeated one keeps its
 * earliest rank. A look-up walks the list until a folder holds a regular file of the wanted name.
 */
#include "deps/PackageLocator.h"

#include "platform/FileFacts.h"
#include "settings/IdePackageFolders.h"
#include "util/PathText.h"

#include <filesystem>
#include <unordered_set>

namespace quillon {

std::string requiredFileName(const std::string& requiredName)
{
    // Delphi 3 stored the bare package name; the loader adds ".dpl".
    if (extractFileExt(requiredName).empty())
        return requiredName + ".dpl";
    return requiredName;
}

namespace {

// An absolute, lexically clean form of a folder, so that the same folder
// given twice is searched once.
std::string absoluteFolder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(folder.empty() ? std::string(".") : folder, ec);
    if (ec)
        return folder;
    std::string text = p.lexically_normal().string();
    // A normalized path may keep its closing slash, which would make "/a/b/" and "/a/b" two
    // places. The size test leaves the root folder "/" alone.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string canonicalPath(const std::string& path)
{
    std::error_code ec;
    auto p = std::filesystem::canonical(path, ec);
    return ec ? path : p.string();
}

PackageLocator::PackageLocator(const std::string& rootFolder, Platform platform, const DependencySearch& search)
{
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& folder) {
        // An empty extra folder is skipped rather than read as the current one.
        if (folder.empty())
            return;
        std::string f = absoluteFolder(folder);
        if (seen.insert(f).second)
            m_places.push_back(std::move(f));
    };
    // An empty root folder does mean the current one, so it is turned into "." before add() would
    // drop it. The order of these calls is the search order.
    add(rootFolder.empty() ? std::string(".") : rootFolder);
    for (const std::string& f : search.extraFolders)
        add(f);
    if (search.prefix) {
        if (auto system = search.prefix->systemFolderFor(platform))
            add(*system);
        for (const std::string& f : idePackageFolders(*search.prefix))
            add(f);
    }
}

PackageLocator PackageLocator::forPackage(const LoadedPackage& package, const DependencySearch& search)
{
    return PackageLocator(std::string(extractFilePath(package.fullPath())), package.platform(), search);
}

std::function<std::optional<std::string>(const std::string&)> PackageLocator::finder() const
{
    return [this](const std::string& fileName) { return locate(QString::fromStdString(fileName)); };
}

std::optional<std::string> PackageLocator::locate(const QString& fileName) const
{
    for (const std::string& folder : m_places) {
        const auto entry = findFolderEntry(folder, fileName);
        if (!entry)
            continue;
        std::string path = folder == "/" ? "/" + *entry : folder + "/" + *entry;
        // A folder entry of that name that is not a regular file, such as a directory, does not
        // end the search; the next place is tried.
        if (isRegularFile(path))
            return path;
    }
    return std::nullopt;
}

} // namespace quillon
