// How long the window's interface waits while long work runs: a 10 ms timer
// ticks on the interface thread, and max_gap_ms is the longest time between
// two of its ticks (or from the start to the first and from the last to the
// end) during
//   BM_SearchLatency: a SmartFind search of 20,000 files in 200 folders
//     (1,000 of them packages, every row with its file facts and probe);
//   BM_DependencyLatency: the Dependencies page checking the set of 500
//     packages of PackageFamily.h after the root was loaded;
//   BM_IdeCheckLatency: the System page's Check of an IDE's 120 registered
//     packages.
// The window is driven through its controls' object names only.

#include "GuiBenchMain.h"
#include "PackageFamily.h"
#include "SearchTree.h"
#include "gui/Dialogs.h"
#include "gui/MainWindow.h"
#include "support/IdeFixture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace quillon;

namespace {

using Window = gui::MainWindow;

template <class T>
T* named(const QWidget& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

// 200 folders of 100 files; every twentieth file is a package.
QString searchFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const std::vector<uint8_t> package =
            test::PeBuilder().packageExports().packageInfo({0x40000000 | 0x4, {"vcl30"}, {}}).build().bytes;
        const std::vector<uint8_t> other(200, 'x');
        for (int f = 0; f < 200; ++f) {
            const QString folder = dir.path() + QStringLiteral("/f%1").arg(f, 3, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            for (int k = 0; k < 100; ++k) {
                const bool match = k % 20 == 0;
                bench::writeBytes(folder + QStringLiteral("/file%1.%2").arg(k).arg(match ? "dpl" : "txt"),
                                  match ? package : other);
            }
        }
        return true;
    }();
    (void)made;
    return dir.path();
}

// Measures the longest gap between the ticks of a 10 ms timer while work
// runs.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_maxGap = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_maxGap);
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_maxGap = std::max(m_maxGap, now - m_last);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

void report(benchmark::State& state, double maxGap, double worstGap)
{
    state.counters["max_gap_ms"] = maxGap;
    state.counters["worst_gap_ms"] = worstGap;
}

void BM_SearchLatency(benchmark::State& state)
{
    const QString folder = searchFolder();
    Window window(std::make_shared<gui::ScriptedDialogs>());
    window.show();
    auto* tabs = named<QTabWidget>(window, "MainPageControl");
    tabs->setCurrentWidget(named<QWidget>(window, "FindTabSheet"));
    auto* tree = named<QTreeView>(window, "FindPackageShellTree");
    tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(folder));
    QCoreApplication::processEvents();
    auto* start = named<QPushButton>(window, "FindPackStartStopBTN");
    GapMeter gaps;
    double sum = 0, worst = 0;
    for (auto _ : state) {
        gaps.start();
        start->click(); // returns when the search has ended
        const double gap = gaps.stop();
        sum += gap;
        worst = std::max(worst, gap);
    }
    report(state, sum / double(state.iterations()), worst);
}
BENCHMARK(BM_SearchLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DependencyLatency(benchmark::State& state)
{
    const bench::PackageSet& set = bench::packageSet();
    setenv("WINEPREFIX", set.prefix->folder().c_str(), 1);
    Window window(std::make_shared<gui::ScriptedDialogs>());
    window.show();
    auto* tabs = named<QTabWidget>(window, "MainPageControl");
    QWidget* general = named<QWidget>(window, "GenInfoTabSheet");
    QWidget* dependencies = named<QWidget>(window, "DependenciesTabSheet");
    auto* edit = named<QLineEdit>(window, "FileNameEdit");
    GapMeter gaps;
    double sum = 0, worst = 0;
    for (auto _ : state) {
        // A new load each time, so that the page checks again.
        state.PauseTiming();
        tabs->setCurrentWidget(general);
        edit->setText(QString::fromStdString(set.root));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        gaps.start();
        tabs->setCurrentWidget(dependencies); // returns when the check has ended
        const double gap = gaps.stop();
        sum += gap;
        worst = std::max(worst, gap);
    }
    report(state, sum / double(state.iterations()), worst);
}
BENCHMARK(BM_DependencyLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdeCheckLatency(benchmark::State& state)
{
    test::TempPrefix prefix;
    test::writeManyIdes(prefix, 1, 120);
    setenv("WINEPREFIX", prefix.folder().c_str(), 1);
    Window window(std::make_shared<gui::ScriptedDialogs>());
    window.show();
    auto* tabs = named<QTabWidget>(window, "MainPageControl");
    tabs->setCurrentWidget(named<QWidget>(window, "SystemTabSheet"));
    auto* choice = named<QComboBox>(window, "IdeChoiceBox");
    emit choice->activated(1);
    auto* check = named<QPushButton>(window, "IdeCheckBtn");
    check->click(); // the files read once: the runs are warm
    QCoreApplication::processEvents();
    GapMeter gaps;
    double sum = 0, worst = 0;
    for (auto _ : state) {
        gaps.start();
        check->click(); // returns when the check has ended
        const double gap = gaps.stop();
        sum += gap;
        worst = std::max(worst, gap);
    }
    report(state, sum / double(state.iterations()), worst);
}
BENCHMARK(BM_IdeCheckLatency)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runGuiBenchmarks(argc, argv);
}
