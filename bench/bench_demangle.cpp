// Mangled export names of a generated 50,000-name package: Win32 names of
// every form (methods of two to four parameters, constructors, destructors,
// operators, type information, virtual tables, compiler routines, dotted
// units, templates, back references, closures) and a share of Win64 names.
// Measured: the full declaration of every name (as a string of its own,
// with its member text, and appended to one reused string as the
// command-line tool writes them), the split alone, and the split with the
// unit match against the package's 200 units.

#include "names/MangledName.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <unordered_set>
#include <vector>

using namespace quillon;

namespace {

constexpr int NameCount = 50000;

std::string named(const std::string& qualified)
{
    return std::to_string(qualified.size()) + qualified;
}

const std::vector<std::string>& names()
{
    static const std::vector<std::string> list = [] {
        static const char* const params[] = {"i",
                                             "rit1",
                                             "x17System@AnsiString",
                                             "rx12Types@TPoint",
                                             "p14System@TObject",
                                             "us",
                                             "uc",
                                             "o",
                                             "pv",
                                             "x20System@UnicodeString",
                                             "x47System@%DelphiInterface$20Dbxpress@ISQLCommand%",
                                             "yqqrp14System@TObject$v",
                                             "pa4$i",
                                             "d",
                                             "j",
                                             "25Themes@TThemedExplorerBar"};
        std::vector<std::string> out;
        out.reserve(NameCount);
        for (int k = 0; static_cast<int>(out.size()) < NameCount; ++k) {
            const int unitNo = k % 200;
            const bool dotted = unitNo % 2 == 0;
            const std::string unit = dotted ? "Vcl@Unit" + std::to_string(unitNo) : "Unit" + std::to_string(unitNo);
            const std::string cls = "TClass" + std::to_string(k % 2000);
            const std::string owner = "@" + unit + "@" + cls;
            std::string sig = "$qqr";
            for (int p = 0; p < 2 + k % 3; ++p)
                sig += params[(k * 7 + p * 3) % 16];
            switch (k % 20) {
            case 0:
                out.push_back(owner + "@$bctr$qqrp18Classes@TComponent");
                break;
            case 1:
                out.push_back(owner + "@$bdtr$qqrv");
                break;
            case 2:
                out.push_back("@$xp$" + named(unit + "@" + cls));
                break;
            case 3:
                out.push_back(owner + "@");
                break;
            case 4:
                out.push_back("@" + unit + "@@PackageLoad$qqrv");
                break;
            case 5:
                out.push_back(owner + "@$beql$qqrrx" + named(unit + "@" + cls) + "$o");
                break;
            case 6:
                out.push_back("@" + unit + "@Routine" + std::to_string(k) + sig);
                break;
            case 7: {
                // Win64: the same method in the Itanium scheme.
                std::string n = "_ZN";
                for (const std::string& part :
                     {dotted ? std::string("Vcl") : std::string(), dotted ? "Unit" + std::to_string(unitNo) : unit, cls,
                      "Method" + std::to_string(k)})
                    if (!part.empty())
                        n += std::to_string(part.size()) + part;
                out.push_back(n + "EPN6System7TObjectEi");
                break;
            }
            default:
                out.push_back(owner + "@Method" + std::to_string(k) + sig);
                break;
            }
        }
        return out;
    }();
    return list;
}

void perName(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * NameCount);
    state.counters["s/name"] =
        benchmark::Counter(NameCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Demangle(benchmark::State& state)
{
    const std::vector<std::string>& list = names();
    for (auto _ : state)
        for (const std::string& n : list)
            benchmark::DoNotOptimize(demangleDeclaration(n));
    perName(state);
    // Shows a fault in the generator or the demangler: every name renders.
    int failed = 0;
    for (const std::string& n : list)
        failed += !demangleDeclaration(n);
    state.counters["failed"] = failed;
}

// Into one string that is cleared for each name: no allocation once it has
// grown to the longest declaration.
void BM_AppendDeclaration(benchmark::State& state)
{
    const std::vector<std::string>& list = names();
    std::string text;
    for (auto _ : state)
        for (const std::string& n : list) {
            text.clear();
            benchmark::DoNotOptimize(appendDeclaration(n, text));
        }
    perName(state);
}

void BM_Split(benchmark::State& state)
{
    const std::vector<std::string>& list = names();
    for (auto _ : state)
        for (const std::string& n : list)
            benchmark::DoNotOptimize(splitMangledName(n));
    perName(state);
}

// The split and the longest unit match, the units kept folded in a hash
// set as a caller would keep them.
void BM_SplitWithUnit(benchmark::State& state)
{
    std::unordered_set<std::string> units;
    for (int u = 0; u < 200; ++u)
        units.insert(u % 2 == 0 ? "vcl.unit" + std::to_string(u) : "unit" + std::to_string(u));
    const auto isUnit = [&units](std::span<const std::string_view> segs) {
        std::string key;
        for (std::string_view s : segs) {
            if (!key.empty())
                key += '.';
            for (char c : s)
                key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return units.count(key) > 0;
    };
    const std::vector<std::string>& list = names();
    for (auto _ : state)
        for (const std::string& n : list)
            benchmark::DoNotOptimize(unitSegmentCountWhere(splitMangledName(n), isUnit));
    perName(state);
}

} // namespace

BENCHMARK(BM_Demangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendDeclaration)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Split)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitWithUnit)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
