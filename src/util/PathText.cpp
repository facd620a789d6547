/*
 * Splits paths into folder, name and extension, and makes relative names absolute. The byte
 * versions return views into the caller's path, which must outlive them, except where a new string
 * is built. The searches run from the end, so the last delimiter or dot decides.
 */
#include "util/PathText.h"

#include <unistd.h>

namespace quillon {

static size_t lastDelimiter(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i)
        if (isPathDelimiter(path[i - 1]))
            return i - 1;
    return std::string_view::npos;
}

std::string_view extractFileName(std::string_view path)
{
    const size_t d = lastDelimiter(path);
    return d == std::string_view::npos ? path : path.substr(d + 1);
}

std::string_view extractFilePath(std::string_view path)
{
    const size_t d = lastDelimiter(path);
    return d == std::string_view::npos ? std::string_view() : path.substr(0, d + 1);
}

// The extension keeps its dot: "a.tar.gz" gives ".gz". The search stops at a delimiter, so a dot
// in a folder name does not count.
std::string_view extractFileExt(std::string_view path)
{
    for (size_t i = path.size(); i > 0; --i) {
        const char c = path[i - 1];
        if (c == '.')
            return path.substr(i - 1);
        if (isPathDelimiter(c))
            break;
    }
    return {};
}

std::string baseFileName(std::string_view path)
{
    const std::string_view name = extractFileName(path);
    const size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

QString pathName(const QString& path)
{
    // The test below 128 comes before the narrowing to char; without it U+012F would turn into
    // 0x2F, a "/".
    for (qsizetype i = path.size(); i > 0; --i)
        if (path[i - 1].unicode() < 128 && isPathDelimiter(char(path[i - 1].unicode())))
            return path.mid(i);
    return path;
}

QString pathLocation(const QString& path)
{
    return path.left(path.size() - pathName(path).size());
}

std::string absoluteFileName(std::string bytes)
{
    if (bytes.empty() || bytes.front() == '/')
        return bytes;
    std::string folder(4096, '\0');
    // If the working folder cannot be read, or does not fit the buffer, the name comes back still
    // relative.
    if (!::getcwd(folder.data(), folder.size()))
        return bytes;
    return std::string(folder.c_str()) + '/' + bytes;
}

} // namespace quillon
