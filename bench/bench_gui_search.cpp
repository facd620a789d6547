// Searches through the SmartFind page, window shown on the offscreen
// platform, "Auto Clear" on: every file found gets its row with the file's
// facts and package probe, the status panel, and one round of pending
// messages (painting included). Target: at least 10,000 reported rows per
// second.
//   BM_PageSearchTree: the tree of SearchTree.h (100,000 files in 10,000
//     folders, 1,000 packages found). rows_per_s counts the whole search,
//     the walk through 9,000 folders without a match included; each
//     iteration also runs the core search alone over the same tree (core_ms),
//     and report_rows_per_s = rows / (page time - core time) is the rate at
//     which the page turns files found into rows. Both times are the fastest
//     of the iterations, so that other work on the machine weighs less in
//     the difference of two times.
//   BM_PageSearchFlat: one folder with 10,000 packages, the report's cost
//     alone and how it holds up as the list grows.

#include "GuiBenchMain.h"
#include "SearchTree.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "search/FolderSearch.h"
#include "support/ScriptedDialogs.h"
#include "support/WindowPages.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

using namespace quillon;
using namespace quillon::gui;
using namespace quillon::test;

namespace {

using Clock = std::chrono::steady_clock;

QString flatFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const std::vector<uint8_t> package =
            test::PeBuilder().packageExports().packageInfo({0x40000000 | 0x4, {"vcl30"}, {}}).build().bytes;
        for (int i = 0; i < 10000; ++i)
            bench::writeBytes(dir.path() + QStringLiteral("/pkg%1.dpl").arg(i), package);
        return true;
    }();
    (void)made;
    return dir.path();
}

// The window, with the folder chosen in its tree.
std::unique_ptr<MainWindow> pageFor(const QString& folder)
{
    auto form = std::make_unique<MainWindow>(std::make_shared<ScriptedDialogs>());
    form->show();
    form->setActivePage(pageOf<SmartFindPage>(*form));
    pageOf<SmartFindPage>(*form)->FindPackageShellTree->setCurrentIndex(
        pageOf<SmartFindPage>(*form)->FindPackageShellModel->index(folder));
    QCoreApplication::processEvents();
    return form;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void runSearches(benchmark::State& state, const QString& folder, int expectedRows, bool withCore)
{
    auto form = pageFor(folder);
    if (!pageOf<SmartFindPage>(*form)->FindPackStartStopBTN->isEnabled()) {
        state.SkipWithError("no folder chosen");
        return;
    }
    double pageSeconds = 0, coreSeconds = 0;
    double fastestPage = 1e9, fastestCore = 1e9;
    int rows = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        pageOf<SmartFindPage>(*form)->FindPackStartStopBTN->click();
        const double page = secondsSince(start);
        pageSeconds += page;
        fastestPage = std::min(fastestPage, page);
        rows = pageOf<SmartFindPage>(*form)->FindPackageListModel->rowCount();
        if (withCore) {
            start = Clock::now();
            FolderSearch coreSearch({[](const std::string&) {}, {}, {}});
            coreSearch.execute(folder.toStdString(), "*.dpl");
            const double core = secondsSince(start);
            coreSeconds += core;
            fastestCore = std::min(fastestCore, core);
        }
        state.SetIterationTime(page);
    }
    if (rows != expectedRows)
        state.SkipWithError("wrong number of rows");
    const double n = double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["rows_per_s"] = double(rows) * n / pageSeconds;
    if (withCore) {
        state.counters["core_ms"] = 1000 * coreSeconds / n;
        state.counters["fastest_page_ms"] = 1000 * fastestPage;
        state.counters["fastest_core_ms"] = 1000 * fastestCore;
        state.counters["report_rows_per_s"] = double(rows) / (fastestPage - fastestCore);
    }
}

void BM_PageSearchTree(benchmark::State& state)
{
    runSearches(state, bench::searchTree(), bench::kTreeMatches, true);
}
BENCHMARK(BM_PageSearchTree)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PageSearchFlat(benchmark::State& state)
{
    runSearches(state, flatFolder(), 10000, false);
}
BENCHMARK(BM_PageSearchFlat)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runGuiBenchmarks(argc, argv);
}
