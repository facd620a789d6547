// The Units page on a generated compiled package of 1,000 units of Delphi
// 12 (each 20 classes, 20 constants and 20 routines):
//   BM_UnitsPageOpen: from the file's name to the list shown, with the
//     first unit selected and its interface on view (target: 200 ms);
//   BM_UnitsPageFirstInterface/0: selecting the first unit again once the
//     list shows: its read, its Pascal and the coloured text (target:
//     100 ms); /1 the same for a unit of 20,000 declarations;
//   BM_UnitsPageStates: the idle pass that reads how far every unit reads,
//     all at once (no target: it runs in slices of 10 ms while the window
//     is idle).
// The page is shown on the offscreen platform, driven through its controls.

#include "GuiBenchMain.h"
#include "gui/Dialogs.h"
#include "gui/PackageSession.h"
#include "gui/models/UnitListModel.h"
#include "gui/pages/UnitsPage.h"
#include "support/DcuBuilder.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QTemporaryDir>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <memory>

using namespace quillon;
using namespace quillon::gui;

namespace {

constexpr uint32_t kD12 = 0x2400034D;
constexpr int kUnits = 1000;

std::string syntheticUnit(const std::string& name, int rounds = 20)
{
    test::DcuBuilder b(kD12);
    b.header(0x383E6EA0, name).source(name + ".pas").uses(false, "System", {{"TObject", true}, {"Integer", true}});
    const uint32_t object = 1, integer = 2;
    const uint32_t voidType = b.voidType();
    for (int i = 0; i < rounds; ++i) {
        const std::string n = std::to_string(i);
        b.typeName("TClass" + n, b.classType(object, {{"FCount", integer}, {"FSize", integer}}, {}));
        b.constant("Limit" + n, integer, i);
        b.procedure("Run" + n, i % 2 ? integer : voidType, {{"A", integer}, {"B", integer}});
    }
    b.code(64).end();
    return b.finish();
}

const QString& packageFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        std::vector<std::pair<std::string, std::string>> units;
        units.reserve(kUnits);
        for (int u = 0; u < kUnits; ++u) {
            const std::string name = "Unit" + std::to_string(u);
            units.emplace_back(name, syntheticUnit(name));
        }
        const QString file = dir.filePath(QStringLiteral("Big.dcp"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(QByteArray::fromStdString(test::extendedDcp(kD12, "Big", units)));
        return file;
    }();
    return path;
}

// One unit of 20,000 declarations, in a compiled package of its own.
const QString& largeUnitFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("Large.dcp"));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(QByteArray::fromStdString(test::extendedDcp(kD12, "Large", {{"Large", syntheticUnit("Large", 6667)}})));
        return file;
    }();
    return path;
}

struct Page {
    ScriptedDialogs dialogs;
    PackageSession session;
    UnitsPage page{session, dialogs, WinePrefix(std::string()), nullptr};
    Page()
    {
        page.resize(684, 330);
        page.show();
        QCoreApplication::processEvents();
    }
};

void BM_UnitsPageOpen(benchmark::State& state)
{
    const QString file = packageFile();
    Page p;
    for (auto _ : state) {
        p.page.openFile(file);
        // Laid out and painted.
        QCoreApplication::sendPostedEvents();
        p.page.repaint();
    }
    if (p.page.unitList()->rowCount() != kUnits || !p.page.shownUnit())
        state.SkipWithError("the list or the first unit is not shown");
    state.counters["units"] = double(p.page.unitList()->rowCount());
}
BENCHMARK(BM_UnitsPageOpen)->Unit(benchmark::kMillisecond);

void BM_UnitsPageFirstInterface(benchmark::State& state)
{
    Page p;
    p.page.openFile(state.range(0) ? largeUnitFile() : packageFile());
    QItemSelectionModel* selection = p.page.UnitListView->selectionModel();
    for (auto _ : state) {
        state.PauseTiming();
        selection->clearSelection();
        state.ResumeTiming();
        selection->setCurrentIndex(p.page.unitList()->index(0, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        p.page.repaint();
    }
    if (!p.page.shownUnit())
        state.SkipWithError("no unit shown");
    state.counters["declarations"] = double(p.page.shownUnit()->declarations.size());
}
BENCHMARK(BM_UnitsPageFirstInterface)->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

void BM_UnitsPageStates(benchmark::State& state)
{
    Page p;
    for (auto _ : state) {
        state.PauseTiming();
        p.page.openFile(packageFile());
        state.ResumeTiming();
        p.page.readAllStates();
    }
}
BENCHMARK(BM_UnitsPageStates)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runGuiBenchmarks(argc, argv);
}
