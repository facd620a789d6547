// Loading a big package: open, package information, description and export
// directory, as the General Info page does for every file the user picks.
//
// The package comes from the test image builder: 200 units with 2,000
// classes of 24 members and 10 routines a unit (52,002 named exports) and
// 2,000 contained units. The smaller variants (fewer classes a unit, same
// contained units) show that the time and the allocations do not grow with
// the number of exports. Allocations are counted by replacing the global
// operator new in this program.

#include "package/PackageImage.h"
#include "support/PeBuilder.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

namespace {

std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_allocatedBytes{0};

} // namespace

void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    g_allocatedBytes.fetch_add(n, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using namespace quillon;

struct GeneratedPackage {
    std::string path;
    uint32_t namedExports = 0;
    uint32_t containedUnits = 0;
};

// One file a size, written once to the temporary folder and removed at exit.
const GeneratedPackage& package(uint32_t classesPerUnit)
{
    static std::map<uint32_t, GeneratedPackage> made;
    auto it = made.find(classesPerUnit);
    if (it != made.end())
        return it->second;
    test::BigPackageOptions options;
    options.classesPerUnit = classesPerUnit;
    options.packageName = "BigPkg" + std::to_string(classesPerUnit);
    const test::BigPackage big = test::makeBigPackage(options);
    GeneratedPackage g;
    g.path = (std::filesystem::temp_directory_path() / (options.packageName + ".dpl")).string();
    g.namedExports = big.namedExports;
    g.containedUnits = big.containedUnits;
    big.file.writeTo(g.path);
    static struct Cleanup {
        std::map<uint32_t, GeneratedPackage>& files;
        ~Cleanup()
        {
            for (const auto& [k, f] : files)
                std::filesystem::remove(f.path);
        }
    } cleanup{made};
    return made.emplace(classesPerUnit, g).first->second;
}

void BM_LoadPackage(benchmark::State& state)
{
    const GeneratedPackage& pkg = package(static_cast<uint32_t>(state.range(0)));
    uint64_t allocations = 0, bytes = 0;
    for (auto _ : state) {
        const uint64_t a0 = g_allocations.load(), b0 = g_allocatedBytes.load();
        PackageImage m = std::move(*PackageImage::open(pkg.path));
        size_t units = 0;
        m.readPackageInfo([&](std::string_view name, int type, uint8_t) {
            units += (type == NameTypeContainedUnit);
            benchmark::DoNotOptimize(name.data());
        });
        std::string description = m.description();
        m.readExportDirectory();
        benchmark::DoNotOptimize(description.data());
        benchmark::DoNotOptimize(m.exportCount());
        if (units != pkg.containedUnits || m.exportCount() != pkg.namedExports)
            state.SkipWithError("the generated package reads wrongly");
        allocations += g_allocations.load() - a0;
        bytes += g_allocatedBytes.load() - b0;
    }
    state.counters["exports"] = pkg.namedExports;
    state.counters["units"] = pkg.containedUnits;
    state.counters["allocs"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
    state.counters["alloc_bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}
// Argument: classes a unit (10 gives the full 52,002 exports).
BENCHMARK(BM_LoadPackage)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);

// Reading every entry of the export view once, as the export list does.
void BM_ExportView(benchmark::State& state)
{
    const GeneratedPackage& pkg = package(10);
    PackageImage m = std::move(*PackageImage::open(pkg.path));
    m.readExportDirectory();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < m.exportCount(); ++i) {
            const ExportEntry e = m.exportEntry(i);
            sum += e.name.size() + e.address + e.ordinal;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["exports"] = m.exportCount();
}
BENCHMARK(BM_ExportView)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
