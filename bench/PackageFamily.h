#pragma once
// The set of 500 packages of the dependency benchmarks, written once to a
// temporary folder: a root that requires the heads of 10 chains of 49
// packages each; every chain package requires the next one of its chain and
// two of 8 shared base packages, which require the run-time package beside
// the root. The bases lie in a temporary prefix's system folder rather than
// beside the root, so each base name is first looked for in a folder of 492
// files and missed there. Every package contains its main unit, SysInit and
// eight units of its own.
//
// For the load check, every package exports kExportsPerPackage mangled
// names and imports kImportsPerPackage of them from the packages it
// requires, shared out evenly among them (the first names of each), so that
// 499 packages import 49,900 names in all, every one exported.
// staleRtlPackageSet() is the same set with another build of the run-time
// package that exports none of those names: the 8 bases and the root find
// every import from it missing (809 missing exports).

#include "support/PeBuilder.h"
#include "support/TempPrefix.h"

#include <memory>
#include <string>
#include <vector>

namespace quillon::bench {

constexpr int kChains = 10;
constexpr int kChainLength = 49;
constexpr int kBases = 8;
constexpr int kExportsPerPackage = 100;
constexpr int kImportsPerPackage = 100;

struct PackageSet {
    std::unique_ptr<test::TempPrefix> prefix;
    std::string root;
};

// The k-th name that package `name` exports.
inline std::string exportedName(const std::string& name, int k)
{
    return "@" + name + "Unit" + std::to_string(k % 8) + "@TItem" + std::to_string(k) + "@Run$qqrv";
}

inline void writePackage(const std::string& folder, const std::string& name, std::vector<std::string> required,
                         int exports = kExportsPerPackage)
{
    test::PackageTable table;
    table.flags = 0x4C000005;
    table.required = std::move(required);
    table.contains.push_back({name, 0x01});
    table.contains.push_back({"SysInit", 0x00});
    for (int u = 0; u < 8; ++u)
        table.contains.push_back({name + "Unit" + std::to_string(u), 0x00});
    test::PeBuilder builder;
    for (int k = 0; k < exports; ++k)
        builder.addExport(exportedName(name, k), uint32_t(k + 1));
    std::vector<test::ImportedModule> imports;
    for (size_t r = 0; r < table.required.size(); ++r) {
        const std::string& file = table.required[r];
        const std::string from = file.substr(0, file.size() - std::string("70.bpl").size());
        const size_t share =
            kImportsPerPackage / table.required.size() + (r < kImportsPerPackage % table.required.size() ? 1 : 0);
        test::ImportedModule module{file, {}};
        for (size_t k = 0; k < share; ++k)
            module.symbols.push_back({exportedName(from, int(k)), 0});
        imports.push_back(std::move(module));
    }
    builder.packageExports().packageInfo(table).description(u"Generated package").moduleName(name + "70.bpl");
    if (!imports.empty()) {
        constexpr uint32_t kImportRva = 0x100000;
        const test::ImportSection idata = test::importSection(kImportRva, imports, false);
        builder.addSection(".idata", kImportRva, idata.bytes).directoryAt(1, kImportRva, idata.directorySize);
    }
    builder.build().writeTo(folder + "/" + name + "70.bpl");
}

inline PackageSet makePackageSet(bool staleRtl)
{
    PackageSet s;
    s.prefix = std::make_unique<test::TempPrefix>();
    s.prefix->writeUserReg("");
    s.prefix->writeSystemReg("");
    const std::string system = s.prefix->path("drive_c/windows/system32");
    const std::string folder = s.prefix->path("packages");
    s.prefix->writeFile("packages/.keep", "");
    for (int b = 0; b < kBases; ++b)
        writePackage(system, "Base" + std::to_string(b), {"rtl70.bpl"});
    std::vector<std::string> heads;
    for (int c = 0; c < kChains; ++c) {
        for (int i = 0; i < kChainLength; ++i) {
            const std::string name = "Chain" + std::to_string(c) + "L" + std::to_string(i);
            std::vector<std::string> required{"Base" + std::to_string((c + i) % kBases) + "70.bpl",
                                              "Base" + std::to_string((c + i + 4) % kBases) + "70.bpl"};
            if (i + 1 < kChainLength)
                required.push_back("Chain" + std::to_string(c) + "L" + std::to_string(i + 1) + "70.bpl");
            writePackage(folder, name, std::move(required));
        }
        heads.push_back("Chain" + std::to_string(c) + "L0" + "70.bpl");
    }
    // The run-time package all of them name, found beside the root.
    writePackage(folder, "rtl", {}, staleRtl ? 0 : kExportsPerPackage);
    heads.push_back("rtl70.bpl");
    writePackage(folder, "Root", heads);
    s.root = folder + "/Root70.bpl";
    return s;
}

inline const PackageSet& packageSet()
{
    static PackageSet set = makePackageSet(false);
    return set;
}

inline const PackageSet& staleRtlPackageSet()
{
    static PackageSet set = makePackageSet(true);
    return set;
}

} // namespace quillon::bench
