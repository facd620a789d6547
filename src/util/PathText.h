#pragma once
// Path and name helpers shared by every page. Paths here may be Windows paths
// (as stored in the IDE's registry) or POSIX paths, so "\", ":" and "/" all
// separate a folder from a name.

#include <QString>

#include <string>
#include <string_view>

namespace quillon {

constexpr bool isPathDelimiter(char c)
{
    return c == '\\' || c == ':' || c == '/';
}

// The name part of a path: the text after the last delimiter (the whole path
// when there is none).
std::string_view extractFileName(std::string_view path);

// The location part: the text up to and including the last delimiter (empty
// when there is none). Location followed by name gives the path back.
std::string_view extractFilePath(std::string_view path);

// The extension: the text from the last "." to the end, the "." included,
// provided no delimiter follows it; otherwise empty.
std::string_view extractFileExt(std::string_view path);

// The name part without its extension: C:\Comp\My.Pkg.dpl gives My.Pkg,
// C:\My.Dir\Pkg gives Pkg, an empty path gives an empty name.
std::string baseFileName(std::string_view path);

// The same split on texts: the name after the last "\\", ":" or "/" (the
// whole path when there is none) and the location up to and including it;
// location + name gives the path back.
QString pathName(const QString& path);
QString pathLocation(const QString& path);

// A local file name (its bytes) made absolute against the current folder,
// so that it names the same file wherever the program goes later; as given
// when empty, already absolute, or when the current folder cannot be read.
std::string absoluteFileName(std::string bytes);

} // namespace quillon
