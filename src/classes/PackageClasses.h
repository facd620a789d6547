#pragma once
// The classes of one loaded package with their ancestors: the class reader
// made for the package's compiler, and the family over it that follows
// parents into the required packages that the finder locates. The window's
// Classes page and the command-line tool's "class" read classes this one way.

#include "classes/AncestorChain.h"
#include "classes/ClassReader.h"
#include "package/LoadedPackage.h"

#include <optional>

namespace quillon {

// The compiler's package version that the class readers take (140 for
// Delphi 2010); none when the compiler is not known.
std::optional<int> packageVersionOf(const LoadedPackage& package);

class PackageClasses {
public:
    // package must outlive this, and so must whatever find uses.
    PackageClasses(const LoadedPackage& package, PackageFinder find);
    PackageClasses(const PackageClasses&) = delete;
    PackageClasses& operator=(const PackageClasses&) = delete;

    const ClassReader& reader() const { return m_reader; }
    ClassFamily& family() { return m_family; }

private:
    ClassReader m_reader;
    ClassFamily m_family;
};

} // namespace quillon
