#include "gui/FileNameLookup.h"

#include "platform/FileFacts.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/FileNameText.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace quillon::gui {

namespace {

constexpr QChar kReplacement(0xFFFD);

// The one entry of folder (bytes; empty for the current folder) that Qt
// shows as part, or nullopt when none or several do.
std::optional<std::string> onlyEntryShownAs(const std::string& folder, const QString& part)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    bool several = false;
    while (const dirent* e = ::readdir(dir)) {
        if (QFile::decodeName(QByteArray(e->d_name)) != part)
            continue;
        several = found.has_value();
        if (several)
            break;
        found = e->d_name;
    }
    ::closedir(dir);
    return several ? std::nullopt : found;
}

// Replaces each part of a path that Qt's lossy decoding made by the one
// entry it came from.
std::optional<std::string> undoLossyDecoding(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    std::string path;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += '/';
        const QString& part = parts[i];
        if (!part.contains(kReplacement)) {
            path += fileNameBytes(part);
            continue;
        }
        const auto entry = onlyEntryShownAs(path, part);
        if (!entry)
            return std::nullopt;
        path += *entry;
    }
    return path;
}

} // namespace

std::optional<std::string> existingFileBytes(const QString& text)
{
    const std::string own = fileNameBytes(text);
    if (isRegularFile(own))
        return own;
    if (text.contains(kReplacement))
        if (auto undone = undoLossyDecoding(text); undone && isRegularFile(*undone))
            return undone;
    if (!isAscii(text)) {
        // Only a text the code page holds whole: "?" stands for what it cannot.
        const std::string ansi = toAnsi(text);
        if (fromAnsi(ansi) == text && isRegularFile(ansi))
            return ansi;
    }
    return std::nullopt;
}

} // namespace quillon::gui
