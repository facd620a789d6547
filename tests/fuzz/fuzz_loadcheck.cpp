// libFuzzer target: what the load check of the dependency resolver and the
// comparison of two builds read from a package of arbitrary bytes: its
// imports from its required packages (through the import directory) and
// its export names and ordinals, and the package compared with itself.
//
// Every name the export view lists must be found in the package's export
// set, each import must name one of the package's required packages, and a
// package compared with another snapshot of the same bytes must be the
// same package.

#include "FuzzTarget.h"
#include "MemoryFile.h"

#include "deps/LoadCheck.h"
#include "deps/PackageComparison.h"
#include "package/LoadedPackage.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace quillon;

namespace {

volatile unsigned g_sink;

} // namespace

QUILLON_FUZZ_TARGET(fuzz_loadcheck)
{
    const std::string& path = fuzz::memoryFileWith(data, size);
    const auto package = LoadedPackage::create(path);
    if (!package)
        return;
    const LoadedPackage& p = **package;

    std::vector<std::string> required;
    for (const std::string& r : p.requiredPackages())
        required.push_back(p.nameText(r).toStdString());
    const auto read = requiredImportsOf(p, required);
    const PackageImports imports = read ? *read : PackageImports{};
    const ExportSet exports(p.module());
    for (uint32_t i = 0; i < p.module().exportCount(); ++i)
        FUZZ_CHECK(exports.hasName(p.module().exportName(i)));
    for (const RequiredImports& m : imports.modules) {
        FUZZ_CHECK(m.required < required.size());
        for (const std::string& name : m.names)
            g_sink = g_sink + exports.hasName(name);
        for (uint32_t ordinal : m.ordinals)
            g_sink = g_sink + exports.hasOrdinal(ordinal);
    }

    const auto again = LoadedPackage::create(path);
    FUZZ_CHECK(again.ok());
    const PackageComparison same = comparePackages(p, **again);
    FUZZ_CHECK(same.identical());
    FUZZ_CHECK(same.keepsOld());
    FUZZ_CHECK(same.oldExportCount == p.module().exportCount());
}
