// The folder search core (no window) against `find FOLDER -iname MASK` on
// the same tree, side by side: 100,000 files in 10,000 folders, 1,000 of
// them matching "*.dpl" in either letter case. Target: the core at most 1.5
// times find's wall time. Each iteration runs both, warm cache; the counters
// give both times and their ratio.

#include "CoreBenchMain.h"
#include "SearchTree.h"
#include "search/FolderSearch.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace quillon;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs find with its output to /dev/null; the wall time of the whole run.
Clock::duration runFind(const std::string& root, const char* mask)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"find", root.c_str(), "-iname", mask, nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
        std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto took = Clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    return took;
}

int64_t runCore(const std::string& root, const char* mask)
{
    int64_t found = 0;
    FolderSearch search({[&](const std::string& path) { found += int64_t(path.size() > 0); }, {}, {}});
    search.execute(root, mask);
    return found;
}

void BM_CoreVsFind(benchmark::State& state)
{
    const std::string root = bench::searchTree().toStdString();
    runFind(root, "*.dpl"); // warm the cache for both
    double core = 0, find = 0;
    int64_t found = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        found = runCore(root, "*.dpl");
        const auto coreTime = Clock::now() - t0;
        const auto findTime = runFind(root, "*.dpl");
        core += seconds(coreTime);
        find += seconds(findTime);
        state.SetIterationTime(seconds(coreTime));
    }
    if (found != bench::kTreeMatches)
        state.SkipWithError("wrong number of files found");
    const double n = double(state.iterations());
    state.counters["core_ms"] = 1000 * core / n;
    state.counters["find_ms"] = 1000 * find / n;
    state.counters["core_per_find"] = core / find;
    state.counters["found"] = double(found);
}
BENCHMARK(BM_CoreVsFind)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_CoreOnly(benchmark::State& state)
{
    const std::string root = bench::searchTree().toStdString();
    for (auto _ : state)
        benchmark::DoNotOptimize(runCore(root, "*.dpl"));
}
BENCHMARK(BM_CoreOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FindOnly(benchmark::State& state)
{
    const std::string root = bench::searchTree().toStdString();
    for (auto _ : state)
        runFind(root, "*.dpl");
}
BENCHMARK(BM_FindOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runCoreBenchmarks(argc, argv);
}
