#include "settings/IdePackageFolders.h"

#include "settings/IdeSettings.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>

namespace quillon {

namespace {

bool isFolder(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

} // namespace

std::vector<std::string> idePackageFolders(const WinePrefix& prefix)
{
    std::vector<std::string> folders;
    if (!prefix.exists())
        return folders;
    WinePathMapper mapper(prefix);
    auto add = [&](const QString& windowsFolder) {
        const auto path = mapper.unixPath(windowsFolder);
        if (!path || !isFolder(*path))
            return;
        if (std::find(folders.begin(), folders.end(), *path) == folders.end())
            folders.push_back(*path);
    };
    // A setting that cannot be read adds no folder; the check goes on with
    // the other places.
    if (const Result<QString> output = readIdeText(prefix, IdeSetting::DllOutputDir); output && !output->isEmpty())
        add(*output);
    QStringList names;
    QStringList descriptions;
    // What was read before a failure still names folders.
    (void)readKnownPackages(prefix, names, descriptions);
    for (const QString& name : names) {
        const auto cut = name.lastIndexOf(QLatin1Char('\\'));
        if (cut > 0)
            add(name.left(cut + 1));
    }
    return folders;
}

} // namespace quillon
