// The dependency check over a set of 500 packages, each resolve from a cold
// start (a new resolver: no file, folder or name remembered from the run
// before).
// The set is the one of PackageFamily.h. The counter "files" is the number
// of files read, which must be 500: each one once; "imports" the number of
// imports the load check looked up (49,900), every one exported by the
// package found. The load check's target for the set: under a second.
// BM_ResolveStaleBuild checks the same set with a stale run-time package,
// whose missing exports are all reported.

#include "CoreBenchMain.h"
#include "PackageFamily.h"
#include "deps/DependencyResolver.h"
#include "deps/IdeCheck.h"
#include "deps/LoadCheck.h"
#include "package/LoadedPackage.h"
#include "settings/IdeInstallations.h"
#include "support/IdeFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace quillon;

using bench::packageSet;
using bench::PackageSet;

void BM_ResolveDependencies(benchmark::State& state)
{
    const PackageSet& set = packageSet();
    DependencySearch search;
    search.prefix = set.prefix->prefix();
    size_t files = 0;
    size_t packages = 0;
    size_t problems = 0;
    for (auto _ : state) {
        auto report = resolveDependencies(set.root, search);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            return;
        }
        files = report->filesOpened;
        packages = report->packages.size();
        problems = report->problems.size();
        benchmark::DoNotOptimize(report->packages.data());
    }
    if (files != packages || problems != 0)
        state.SkipWithError("the set did not resolve as built");
    // The imports the load check looked up, counted once outside the timing.
    size_t imports = 0;
    auto report = resolveDependencies(set.root, search);
    for (const DependencyPackage& p : report->packages) {
        auto package = LoadedPackage::create(p.file);
        if (!package)
            continue;
        if (const auto read = requiredImportsOf(**package, p.required))
            imports += read->count();
    }
    state.counters["files"] = double(files);
    state.counters["packages"] = double(packages);
    state.counters["imports"] = double(imports);
}
BENCHMARK(BM_ResolveDependencies)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same set with the stale run-time package: the load check reports
// every import from it, each with its declaration.
void BM_ResolveStaleBuild(benchmark::State& state)
{
    const PackageSet& set = bench::staleRtlPackageSet();
    DependencySearch search;
    search.prefix = set.prefix->prefix();
    size_t problems = 0;
    for (auto _ : state) {
        auto report = resolveDependencies(set.root, search);
        if (!report) {
            state.SkipWithError(report.error().c_str());
            return;
        }
        problems = report->problems.size();
        benchmark::DoNotOptimize(report->problems.data());
    }
    if (problems == 0)
        state.SkipWithError("the stale build was not found out");
    state.counters["missingExports"] = double(problems);
}
BENCHMARK(BM_ResolveStaleBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

// The check of one IDE's 120 registered packages (each requiring the IDE's
// rtl), warm: the files were read once before the timed runs.
void BM_CheckIde120(benchmark::State& state)
{
    quillon::test::TempPrefix p;
    quillon::test::writeManyIdes(p, 1, 120);
    const std::vector<quillon::IdeInstallation> ides = quillon::findIdes(p.prefix());
    const quillon::IdePackages packages = quillon::readIdePackages(p.prefix(), ides.front());
    size_t problems = quillon::checkIde(p.prefix(), ides.front(), packages).problems.size();
    for (auto _ : state) {
        const quillon::IdeCheckReport report = quillon::checkIde(p.prefix(), ides.front(), packages);
        problems = report.problems.size();
        benchmark::DoNotOptimize(report.checked);
    }
    if (problems != 0 || packages.registrations.size() != 120)
        state.SkipWithError("the packages are not 120 clean ones");
}
BENCHMARK(BM_CheckIde120)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    return quillon::bench::runCoreBenchmarks(argc, argv);
}
