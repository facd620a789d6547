/*
 * Gives one package's class reader and the ancestor lookup built over it the same compiler
 * version.
 */
#include "classes/PackageClasses.h"

namespace quillon {

std::optional<int> packageVersionOf(const LoadedPackage& package)
{
    const std::optional<CompilerVersion>& compiler = package.compiler();
    return compiler ? std::optional<int>(compiler->number) : std::nullopt;
}

// m_family is built from m_reader, so the class must declare m_reader first.
PackageClasses::PackageClasses(const LoadedPackage& package, PackageFinder find)
    : m_reader(package.module(), packageVersionOf(package)),
      m_family(m_reader, std::move(find), packageVersionOf(package))
{}

} // namespace quillon
