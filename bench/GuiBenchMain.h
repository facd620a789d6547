#pragma once
// The main() of the benchmarks that drive the window: Qt's offscreen
// platform unless another is set, and an empty Wine prefix, so that the
// window never reads the IDE settings of ~/.wine.

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace quillon::bench {

inline int runGuiBenchmarks(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QTemporaryDir prefix;
    setenv("WINEPREFIX", prefix.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillon::bench
