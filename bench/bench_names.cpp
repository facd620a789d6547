// Export name analysis on a generated package of 52,002 named exports
// (200 units, 2,000 classes of 24 members, 10 routines per unit): the class
// and member listings, plain and through the per-load index, and the unit
// listing. Target: 20 ms for a class or member listing.
//
// Also one class of 50,000 and 100,000 members whose names alternate in
// letter case (Member00000, member00001, ...): in byte order, which is the
// name table's, all capitalised names come first, so the case-ignoring list
// order differs from the order the names are met in.
//
// The same package with the mangled names of a Delphi XE2 package (54,002
// names, units Vcl.UnitNNN): demangling every export (each to a string of
// its own, and all into one reused string), the index over them
// (the split and unit match of every name) and the class and member
// listings. QUILLON_BENCH_KEEP=1 keeps the generated files and prints
// their paths (for timing the command-line tool on them).

#include "CoreBenchMain.h"
#include "names/MangledName.h"
#include "package/ExportNames.h"
#include "package/PackageImage.h"
#include "support/PeBuilder.h"
#include "support/ReferenceListings.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

using namespace quillon;

namespace {

struct Loaded {
    std::string path;
    std::optional<PackageImage> module;
    std::unique_ptr<ModuleExportNames> table;
    std::unique_ptr<ExportNameIndex> index;
    std::vector<ContainedUnit> units;
};

Loaded* load(bool mangled)
{
    auto* x = new Loaded;
    x->path = QDir::temp()
                  .filePath(QStringLiteral("quillon-bench-names-%1%2.%3")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QLatin1String(mangled ? "-mangled" : ""), QLatin1String(mangled ? "bpl" : "dpl")))
                  .toStdString();
    test::BigPackageOptions options;
    options.mangled = mangled;
    test::makeBigPackage(options).file.writeTo(x->path);
    x->module.emplace(std::move(*PackageImage::open(x->path)));
    x->module->readPackageInfo([x](std::string_view name, int type, uint8_t flags) {
        if (type == NameTypeContainedUnit)
            x->units.push_back({std::string(name), unitFlagSetFromByte(flags)});
    });
    x->module->readExportDirectory();
    x->table = std::make_unique<ModuleExportNames>(*x->module);
    x->index = mangled ? std::make_unique<ExportNameIndex>(*x->table, x->units, NameEncoding::Utf8)
                       : std::make_unique<ExportNameIndex>(*x->table);
    return x;
}

Loaded& loaded()
{
    static Loaded* l = load(false);
    return *l;
}

Loaded& mangledLoaded()
{
    static Loaded* l = load(true);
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
        benchmark::DoNotOptimize(reference::listClasses(*l.table, "Unit150", &meter).items.size());
}

void BM_FillClassesIndexed(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.index->listClasses("Unit150", &meter).items.size());
}

void BM_FillMemberFunctionsPlain(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(reference::listMembers(*l.table, "Unit150", "TClass150_07", &meter).items.size());
}

void BM_FillMemberFunctionsIndexed(benchmark::State& state)
{
    Loaded& l = loaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.index->listMembers("Unit150", "TClass150_07", &meter).items.size());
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
        benchmark::DoNotOptimize(reference::listMembers(table, "Unit", "TBig", &meter).items.size());
}

void BM_FillMembersOfBigClassIndexed(benchmark::State& state)
{
    const ExportNameList& table = bigClass(static_cast<int>(state.range(0)));
    const ExportNameIndex index(table);
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(index.listMembers("Unit", "TBig", &meter).items.size());
}

void BM_FillPureUnits(benchmark::State& state)
{
    Loaded& l = loaded();
    for (auto _ : state)
        benchmark::DoNotOptimize(listPureUnits(l.units).items.size());
}

void BM_DemangleEveryExport(benchmark::State& state)
{
    Loaded& l = mangledLoaded();
    size_t declared = 0;
    for (auto _ : state) {
        declared = 0;
        for (uint32_t i = 0; i < l.table->count(); ++i)
            declared += demangle(l.table->name(i)).has_value();
        benchmark::DoNotOptimize(declared);
    }
    state.counters["names"] = l.table->count();
    state.counters["declared"] = static_cast<double>(declared);
}

// As the command-line tool renders them: into one string, cleared for
// each name.
void BM_AppendEveryDeclaration(benchmark::State& state)
{
    Loaded& l = mangledLoaded();
    std::string text;
    size_t declared = 0;
    for (auto _ : state) {
        declared = 0;
        for (uint32_t i = 0; i < l.table->count(); ++i) {
            text.clear();
            declared += appendDeclaration(l.table->name(i), text);
        }
        benchmark::DoNotOptimize(declared);
    }
    state.counters["declared"] = static_cast<double>(declared);
}

void BM_IndexBuildMangled(benchmark::State& state)
{
    Loaded& l = mangledLoaded();
    for (auto _ : state) {
        ExportNameIndex index(*l.table, l.units, NameEncoding::Utf8);
        benchmark::DoNotOptimize(index.count());
    }
}

void BM_FillClassesMangled(benchmark::State& state)
{
    Loaded& l = mangledLoaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.index->listClasses("Vcl.Unit150", &meter).items.size());
}

void BM_FillMemberFunctionsMangled(benchmark::State& state)
{
    Loaded& l = mangledLoaded();
    NullMeter meter;
    for (auto _ : state)
        benchmark::DoNotOptimize(l.index->listMembers("Vcl.Unit150", "TClass150_07", &meter).items.size());
}

} // namespace

BENCHMARK(BM_DemangleEveryExport)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AppendEveryDeclaration)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_IndexBuildMangled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillClassesMangled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FillMemberFunctionsMangled)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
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
    if (const int status = quillon::bench::runCoreBenchmarks(argc, argv))
        return status;
    if (std::getenv("QUILLON_BENCH_KEEP")) {
        std::printf("kept %s\nkept %s\n", loaded().path.c_str(), mangledLoaded().path.c_str());
    } else {
        std::remove(loaded().path.c_str());
        std::remove(mangledLoaded().path.c_str());
    }
    return 0;
}
