// `find --unit` against plain `find` on the same tree, as quillon-cli runs
// them (the folder search, a row's texts per file listed; with the
// condition, each file's package information read first): 2,000 packages
// ("*.bpl") in 100 folders, each with 40 contained units and 400 exports,
// one in ten of them containing the unit searched for. Target: the search
// with --unit under twice the plain search's time, also when every package
// meets the condition and is listed. Each iteration runs
// both, warm cache; the counters give both times and their ratio. The class
// and symbol conditions, which read the export directory, are timed on
// their own.

#include "CoreBenchMain.h"
#include "search/FindReport.h"
#include "search/FolderSearch.h"
#include "search/PackageContent.h"
#include "support/PeBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillon;

namespace {

constexpr int kPackages = 2000;
constexpr int kFolders = 100;
constexpr int kWithUnit = kPackages / 10;

std::vector<uint8_t> packageBytes(int n, bool withUnit)
{
    test::PackageTable table;
    table.flags = 0x4C000005;
    table.required = {"rtl160.bpl", "vcl160.bpl"};
    table.contains.push_back({"Pkg" + std::to_string(n), 0x01});
    table.contains.push_back({"SysInit", 0x00});
    for (int u = 0; u < 38; ++u)
        table.contains.push_back({"Pkg" + std::to_string(n) + ".Unit" + std::to_string(u), 0x00});
    if (withUnit)
        table.contains.back().name = "Bench.Wanted";
    test::PeBuilder builder;
    builder.packageExports().packageInfo(table);
    uint32_t ordinal = 3;
    for (int e = 0; e < 400; ++e) {
        const std::string unit = "@Pkg" + std::to_string(n) + "@Unit" + std::to_string(e % 38);
        const std::string cls = "TClass" + std::to_string(e / 10);
        builder.addExport(e % 10 == 0 ? unit + "@" + cls + "@"
                                      : unit + "@" + cls + "@Method" + std::to_string(e) + "$qqrv",
                          ordinal++);
    }
    return builder.build().bytes;
}

const QString& contentTree()
{
    static QTemporaryDir dir;
    static const QString root = [] {
        for (int n = 0; n < kPackages; ++n) {
            const QString folder = dir.path() + QStringLiteral("/f%1").arg(n % kFolders);
            QDir().mkpath(folder);
            QFile f(folder + QStringLiteral("/Pkg%1.bpl").arg(n));
            if (!f.open(QIODevice::WriteOnly))
                std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
            const std::vector<uint8_t> bytes = packageBytes(n, n % 10 == 0);
            f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        }
        return dir.path();
    }();
    return root;
}

// One run as quillon-cli find runs it: the rows listed, their count given.
int64_t runFind(const std::string& root, const std::vector<ContentCondition>& conditions)
{
    const SharedFileList shared;
    int64_t listed = 0;
    FolderSearchEvents events;
    events.fileFound = [&](const std::string& path) {
        if (!conditions.empty()) {
            const auto verdict = checkPackageContent(path, conditions);
            if (!verdict || !verdict->meetsAll)
                return;
        }
        benchmark::DoNotOptimize(findRowTexts(path, shared));
        ++listed;
    };
    FolderSearch search(events);
    search.execute(root, "*.bpl");
    return listed;
}

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The condition as a user gives it (one package in ten meets it), and as
// its worst case: a unit every package contains (SysInit), so that every
// package is read and listed as well.
void BM_UnitVsPlainFind(benchmark::State& state)
{
    const std::string root = contentTree().toStdString();
    const std::vector<ContentCondition> unit{{ContentKind::Unit, "bench.wanted"}};
    const std::vector<ContentCondition> everywhere{{ContentKind::Unit, "sysinit"}};
    runFind(root, {}); // warm the cache
    double withUnit = 0, withEverywhere = 0, plain = 0;
    int64_t found = 0, foundEverywhere = 0, all = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        found = runFind(root, unit);
        const auto t1 = Clock::now();
        all = runFind(root, {});
        const auto t2 = Clock::now();
        foundEverywhere = runFind(root, everywhere);
        const auto t3 = Clock::now();
        withUnit += seconds(t1 - t0);
        plain += seconds(t2 - t1);
        withEverywhere += seconds(t3 - t2);
        state.SetIterationTime(seconds(t1 - t0));
    }
    if (found != kWithUnit || all != kPackages || foundEverywhere != kPackages)
        state.SkipWithError("wrong number of packages found");
    const double n = double(state.iterations());
    state.counters["unit_ms"] = 1000 * withUnit / n;
    state.counters["plain_ms"] = 1000 * plain / n;
    state.counters["unit_per_plain"] = withUnit / plain;
    state.counters["all_listed_ms"] = 1000 * withEverywhere / n;
    state.counters["all_listed_per_plain"] = withEverywhere / plain;
}
BENCHMARK(BM_UnitVsPlainFind)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FindCondition(benchmark::State& state)
{
    const std::string root = contentTree().toStdString();
    static const std::vector<std::vector<ContentCondition>> cases = {
        {},
        {{ContentKind::Unit, "bench.wanted"}},
        {{ContentKind::Class, "TClass7"}},
        {{ContentKind::Symbol, "Method123"}},
    };
    const auto& conditions = cases[size_t(state.range(0))];
    state.SetLabel(conditions.empty() ? "plain" : contentKindName(conditions[0].kind));
    for (auto _ : state)
        benchmark::DoNotOptimize(runFind(root, conditions));
}
BENCHMARK(BM_FindCondition)->DenseRange(0, 3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runCoreBenchmarks(argc, argv);
}
