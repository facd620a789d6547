// Export name analysis on a generated package of 52,002 named exports
// (200 units, 2,000 classes of 24 members, 10 routines per unit): the class
// and member listings, plain and through the per-load index, and the unit
// listing. Target: 20 ms for a class or member listing.
//
// Also one class of 50,000 and 100,000 members whose names alternate in
// letter case (Member00000, member00001, ...): in byte order, which is the
// name table's, all capitalised names come first, so the case-ignoring list
// order differs from the order the names are met in.

#include "package/ExportNames.h"
#include "package/TPackageModuleInfo.h"
#include "support/PeBuilder.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

using namespace quillon;

namespace {

struct Loaded {
    std::string path;
    TPackageModuleInfo module;
    std::unique_ptr<ModuleExportNames> table;
    std::unique_ptr<ExportNameIndex> index;
    std::vector<ContainedUnit> units;
};

Loaded& loaded()
{
    static Loaded* l = [] {
        auto* x = new Loaded;
        x->path = QDir::temp()
                      .filePath(QStringLiteral("quillon-bench-names-%1.dpl").arg(QCoreApplication::applicationPid()))
                      .toStdString();
        test::makeBigPackage().file.writeTo(x->path);
        x->module.Open(x->path);
        x->module.ReadPackageInfo([x](std::string_view name, int type, uint8_t flags) {
            if (type == NameTypeContainedUnit)
                x->units.push_back({std::string(name), unitFlagSetFromByte(flags)});
        });
        x->module.ReadExportDirectory();
        x->table = std::make_unique<ModuleExportNames>(x->module);
        x->index = std::make_unique<ExportNameIndex>(*x->table);
        return x;
    }();
    return *l;
}

class NullMeter : public MeterSink {
public:
    void setTotal(int) override {}
    void setCompleted(int c) override { benchmark::DoNotOptimize(c); }
};

void BM_IndexBuild(benchmark::State& state)
{
    Loaded& l = loaded();
    for (auto _ : state) {
        ExportNameIndex index(*l.table);
        benchmark::DoNotOptimize(index.count());
    }
}

void BM_FillClassesPlain(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(FillClasses(*l.table, "Unit150", &meter).items.size());
}

void BM_FillClassesIndexed(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.index->FillClasses("Unit150", &meter).items.size());
}

void BM_FillMemberFunctionsPlain(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(FillMemberFunctions(*l.table, "Unit150", "TClass150_07", &meter).items.size());
}

void BM_FillMemberFunctionsIndexed(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.index->FillMemberFunctions("Unit150", "TClass150_07", &meter).items.size());
}

// Unit.TBig with n members, the names in byte order as a package's name
// table holds them.
const ExportNameList& bigClass(int n)
{
    static std::map<int, std::unique_ptr<ExportNameList>> tables;
    auto& t = tables[n];
    if (!t) {
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(n));
        char buf[64];
        for (int k = 0; k < n; ++k) {
            std::snprintf(buf, sizeof buf, "Unit.TBig.%cember%06d@Qqrv", k % 2 ? 'm' : 'M', k);
            names.emplace_back(buf);
        }
        std::sort(names.begin(), names.end());
        t = std::make_unique<ExportNameList>();
        for (std::string& name : names)
            t->add(std::move(name));
    }
    return *t;
}

void BM_FillMembersOfBigClassPlain(benchmark::State& state)
{
    const ExportNameList& table = bigClass(static_cast<int>(state.range(0)));
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(FillMemberFunctions(table, "Unit", "TBig", &meter).items.size());
}

void BM_FillMembersOfBigClassIndexed(benchmark::State& state)
{
    const ExportNameList& table = bigClass(static_cast<int>(state.range(0)));
    const ExportNameIndex index(table);
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.FillMemberFunctions("Unit", "TBig", &meter).items.size());
}

void BM_FillPureUnits(benchmark::State& state)
{
    Loaded& l = loaded();
    for (auto _ : state)
        benchmark::DoNotOptimize(FillPureUnits(l.units).items.size());
}

} // namespace

BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillClassesPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillClassesIndexed)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillMemberFunctionsPlain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillMemberFunctionsIndexed)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillMembersOfBigClassPlain)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FillMembersOfBigClassIndexed)
    ->Arg(50000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FillPureUnits)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(loaded().path.c_str());
    return 0;
}
