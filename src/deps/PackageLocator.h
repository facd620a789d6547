#pragma once
// Where the packages a set requires are looked for, and the look-up.
//
// A required name becomes a file name: a name without an extension (the
// Delphi 3 form, "vcl30") gets ".dpl"; later names already are file names
// ("rtl70.bpl"). The file is looked up ignoring letter case in these places,
// in order, the first hit winning:
//   1. the root package's own folder (the loader searches the folder of the
//      module it was asked to load for the whole set, so one name maps to
//      one file for every package that requires it);
//   2. the extra folders the user gives, in the order given;
//   3. the Wine prefix's system folder for the root's platform (system32,
//      or syswow64 for a 32-bit package in a 64-bit prefix);
//   4. the IDE's package output folder, then the folders of the IDE's known
//      packages, in the registry's order.

#include "package/LoadedPackage.h"
#include "platform/WinePrefix.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace quillon {

struct DependencySearch {
    std::vector<std::string> extraFolders; // searched after the root's folder
    // The prefix whose system folder and IDE settings are searched; none:
    // only the root's folder and the extra folders.
    std::optional<WinePrefix> prefix;
};

// The file name a required name is looked for under.
std::string requiredFileName(const std::string& requiredName);

class PackageLocator {
public:
    // The places for a set whose root lies in rootFolder: each folder once,
    // in the order above, absolute and lexically clean.
    PackageLocator(const std::string& rootFolder, Platform platform, const DependencySearch& search);
    // The places for a set whose root is package: its folder and platform.
    static PackageLocator forPackage(const LoadedPackage& package, const DependencySearch& search);

    const std::vector<std::string>& places() const { return m_places; }
    // The path of the file named fileName (ignoring letter case) in the
    // first place that holds one.
    std::optional<std::string> locate(const QString& fileName) const;
    // locate() over a file name's bytes, as a function that readers of
    // other packages take (the locator must outlive it).
    std::function<std::optional<std::string>(const std::string& fileName)> finder() const;

private:
    std::vector<std::string> m_places;
};

// The path with links and dots resolved, so one file has one key; the path
// as given when it cannot be resolved.
std::string canonicalPath(const std::string& path);

} // namespace quillon
