#pragma once
// The main() of the benchmarks of the core: the locale-aware texts of the
// core need an application object, nothing more.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace quillon::bench {

inline int runCoreBenchmarks(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quillon::bench
