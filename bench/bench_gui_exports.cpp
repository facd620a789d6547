// The Export page's list on a generated package of 52,002 named exports:
// the export listing into the model with a view attached and the progress
// dialog's meter on screen (target: 100 ms median), and sorting every row by
// each column (target: 150 ms), from the linker's name order and from a
// shuffled one. The listing pass also on the same package with the mangled
// names of a Delphi XE2 package (54,002 names), where the index splits every
// name and places it in its unit.

#include "gui/ProgressDialog.h"
#include "gui/ProgressMeter.h"
#include "gui/SortedListBox.h"
#include "gui/models/ExportListModel.h"
#include "package/ExportNames.h"
#include "package/PackageImage.h"
#include "support/PeBuilder.h"

#include <QApplication>
#include <QDir>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

using namespace quillon;
using namespace quillon::gui;

namespace {

struct Loaded {
    std::string path;
    std::optional<PackageImage> module;
    std::unique_ptr<ModuleExportNames> table;
};

// The generated package, with its name table as the linker sorts it or, for
// the worst case of the sorts, shuffled (name pointers and ordinals moved
// together, so every name keeps its ordinal and address).
Loaded* load(bool shuffled, bool mangled = false)
{
    auto* x = new Loaded;
    x->path = QDir::temp()
                  .filePath(QStringLiteral("quillon-bench-exports-%1-%2%3.dpl")
                                .arg(QCoreApplication::applicationPid())
                                .arg(shuffled)
                                .arg(QLatin1String(mangled ? "-mangled" : "")))
                  .toStdString();
    test::BigPackageOptions options;
    options.mangled = mangled;
    test::BigPackage big = test::makeBigPackage(options);
    if (shuffled) {
        const test::PeLayout& L = big.file.layout;
        std::mt19937 rng(42);
        for (uint32_t i = big.namedExports - 1; i > 0; --i) {
            const uint32_t j = rng() % (i + 1);
            const uint32_t ni = big.file.get32(L.namePointerTable + 4 * i);
            big.file.put32(L.namePointerTable + 4 * i, big.file.get32(L.namePointerTable + 4 * j));
            big.file.put32(L.namePointerTable + 4 * j, ni);
            const uint16_t oi = static_cast<uint16_t>(big.file.get32(L.ordinalTable + 2 * i));
            big.file.put16(L.ordinalTable + 2 * i, static_cast<uint16_t>(big.file.get32(L.ordinalTable + 2 * j)));
            big.file.put16(L.ordinalTable + 2 * j, oi);
        }
    }
    big.file.writeTo(x->path);
    x->module.emplace(std::move(*PackageImage::open(x->path)));
    x->module->readPackageInfo([](std::string_view, int, uint8_t) {});
    x->module->readExportDirectory();
    x->table = std::make_unique<ModuleExportNames>(*x->module);
    return x;
}

Loaded& loaded()
{
    static Loaded* l = load(false);
    return *l;
}

Loaded& mangledLoaded()
{
    static Loaded* l = load(false, true);
    return *l;
}

Loaded& shuffledLoaded()
{
    static Loaded* l = load(true);
    return *l;
}

struct Page {
    ExportListModel model;
    QTableView view;
    ProgressDialog meterForm;
    Page()
    {
        view.setModel(&model);
        view.resize(460, 300);
        view.show();
        meterForm.show();
        QCoreApplication::processEvents();
    }
};

void BM_ExportListing(benchmark::State& state)
{
    Loaded& l = loaded();
    Page page;
    for (auto _ : state) {
        state.PauseTiming();
        page.model.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        const QString panel = fillExportList(page.model, *l.table, page.meterForm.ExpFuncMeter);
        benchmark::DoNotOptimize(panel.size());
    }
    state.counters["rows"] = page.model.rowCount();
}

// The whole pass as the window runs it: the export listing, the name index
// for the Classes page, and the pure units (2,000 contained units) into
// their sorted list box. Argument: the names are mangled (the index then
// places them in the contained units).
void BM_ListingPassWithIndex(benchmark::State& state)
{
    const bool mangled = state.range(0) != 0;
    Loaded& l = mangled ? mangledLoaded() : loaded();
    std::vector<ContainedUnit> units;
    l.module->readPackageInfo([&](std::string_view name, int type, uint8_t flags) {
        if (type == NameTypeContainedUnit)
            units.push_back({std::string(name), unitFlagSetFromByte(flags)});
    });
    Page page;
    SortedListBox unitList;
    for (auto _ : state) {
        state.PauseTiming();
        page.model.clear();
        unitList.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        fillExportList(page.model, *l.table, page.meterForm.ExpFuncMeter);
        ExportNameIndex index(*l.table, mangled ? units : std::vector<ContainedUnit>{});
        for (const NameItem& item : listPureUnits(units).items)
            unitList.add(item.text, QByteArray(item.name.data(), qsizetype(item.name.size())));
        benchmark::DoNotOptimize(index.count());
    }
}

// A later click on a column that was sorted before: the ranks are kept.
void BM_SortAgain(benchmark::State& state)
{
    Loaded& l = shuffledLoaded();
    Page page;
    fillExportList(page.model, *l.table, nullptr);
    for (int c = 0; c < ExportListModel::ColumnCount; ++c)
        page.model.sortByColumn(c);
    int column = 0;
    for (auto _ : state) {
        page.model.sortByColumn(column);
        column = (column + 1) % ExportListModel::ColumnCount;
    }
}

// Arguments: the column, and whether the name table is shuffled.
void BM_SortByColumn(benchmark::State& state)
{
    Loaded& l = state.range(1) ? shuffledLoaded() : loaded();
    Page page;
    const int column = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        page.model.clear();
        fillExportList(page.model, *l.table, nullptr);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        page.model.sortByColumn(column);
    }
}

} // namespace

BENCHMARK(BM_ExportListing)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ListingPassWithIndex)
    ->ArgName("mangled")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SortAgain)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SortByColumn)
    ->ArgNames({"column", "shuffled"})
    ->ArgsProduct({{ExportListModel::AddrColumn, ExportListModel::OrdColumn, ExportListModel::NameColumn}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(loaded().path.c_str());
    std::remove(shuffledLoaded().path.c_str());
    std::remove(mangledLoaded().path.c_str());
    return 0;
}
