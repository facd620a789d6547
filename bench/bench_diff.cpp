// quillon-cli diff's work on two builds of a big component library (Delphi
// XE2 names, support/PeBuilder.h's makeBigPackage): 15,002 exports in the
// old build; the new one drops one member of every class (600 names) and
// adds two routines to every unit (120 names). BM_ComparePackages times the
// comparison of the two snapshots; BM_DiffFiles the whole command's work,
// both files read and compared. Target: under 100 ms.

#include "CoreBenchMain.h"
#include "deps/PackageComparison.h"
#include "support/PeBuilder.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace {

using namespace quillon;

struct Builds {
    QTemporaryDir dir;
    std::string oldFile;
    std::string newFile;
};

const Builds& builds()
{
    static Builds b = [] {
        Builds out;
        test::BigPackageOptions options;
        options.units = 60;
        options.classesPerUnit = 10;
        options.membersPerClass = 22;
        options.routinesPerUnit = 10;
        options.containedUnits = 62;
        options.mangled = true;
        out.oldFile = out.dir.path().toStdString() + "/old.bpl";
        out.newFile = out.dir.path().toStdString() + "/new.bpl";
        test::makeBigPackage(options).file.writeTo(out.oldFile);
        options.membersPerClass = 21;
        options.routinesPerUnit = 12;
        test::makeBigPackage(options).file.writeTo(out.newFile);
        return out;
    }();
    return b;
}

std::shared_ptr<const LoadedPackage> load(const std::string& file)
{
    auto package = LoadedPackage::create(file);
    return package ? *package : nullptr;
}

void count(benchmark::State& state, const PackageComparison& c)
{
    state.counters["oldExports"] = double(c.oldExportCount);
    state.counters["removed"] = double(c.exportsRemoved.size());
    state.counters["added"] = double(c.exportsAdded.size());
    state.counters["changed"] = double(c.exportsChanged.size());
}

void BM_ComparePackages(benchmark::State& state)
{
    const auto oldPackage = load(builds().oldFile);
    const auto newPackage = load(builds().newFile);
    if (!oldPackage || !newPackage) {
        state.SkipWithError("the builds do not load");
        return;
    }
    PackageComparison c;
    for (auto _ : state) {
        c = comparePackages(*oldPackage, *newPackage);
        benchmark::DoNotOptimize(c.exportsRemoved.data());
    }
    count(state, c);
}
BENCHMARK(BM_ComparePackages)->Unit(benchmark::kMillisecond);

void BM_DiffFiles(benchmark::State& state)
{
    PackageComparison c;
    for (auto _ : state) {
        const auto oldPackage = load(builds().oldFile);
        const auto newPackage = load(builds().newFile);
        if (!oldPackage || !newPackage) {
            state.SkipWithError("the builds do not load");
            return;
        }
        c = comparePackages(*oldPackage, *newPackage);
        benchmark::DoNotOptimize(c.exportsRemoved.data());
    }
    count(state, c);
}
BENCHMARK(BM_DiffFiles)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runCoreBenchmarks(argc, argv);
}
