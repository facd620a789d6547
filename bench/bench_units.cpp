// Compiled units, built in memory by the tests' DCU builder:
//   identify: the compiler and platform of 5,000 units of every era and
//             platform from their first four bytes (the bytes already read);
//   walk:     the whole record stream of one Delphi 12 unit of about 2 MB
//             with 20,000 interface declarations (constants, variables,
//             routines with parameters, enumerations and classes);
//   package:  the units of a compiled package (PKX0) of 1,000 units, each
//             found from the unit table and read whole, as `quillon-cli
//             units` lists them;
//   pascal:   the interface of the 2 MB unit written as Pascal text (the
//             unit already read), as `quillon-cli unit` and the Units page
//             show it.

#include "CoreBenchMain.h"
#include "dcp/CompiledPackageReader.h"
#include "support/DcuBuilder.h"
#include "units/DcuImage.h"
#include "units/DcuReader.h"
#include "units/UnitPascal.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr int kUnits = 5000;
constexpr int kDeclarations = 20000;
constexpr int kPackageUnits = 1000;

ByteView viewOf(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A small unit of the compiler magic names: one constant, one function.
std::string smallUnit(uint32_t magic, const std::string& name)
{
    DcuBuilder b(magic);
    b.header(0x383E6EA0, name).source(name + ".pas").uses(false, "System", {{"Integer", true}});
    b.constant("Max" + name, 1, 100).procedure("Twice" + name, 1, {{"X", 1}}).code(64).end();
    return b.finish();
}

const std::vector<uint32_t>& magics()
{
    static const std::vector<uint32_t> m{0x44518641, 0x0F0000DF, 0x12000023, 0x14000039, 0x1700234B,
                                         0x2100974D, 0x2200874D, 0x2400034D, 0x2500034D, 0x50505348};
    return m;
}

void BM_IdentifyUnits(benchmark::State& state)
{
    std::vector<std::string> units;
    for (int i = 0; i < kUnits; ++i)
        units.push_back(smallUnit(magics()[size_t(i) % magics().size()], "U" + std::to_string(i)));
    for (auto _ : state) {
        size_t known = 0;
        for (const std::string& u : units)
            known += identifyDcu(std::string_view(u).substr(0, 4)).ok() ? 1 : 0;
        benchmark::DoNotOptimize(known);
    }
    state.counters["units"] = kUnits;
}
BENCHMARK(BM_IdentifyUnits)->Unit(benchmark::kMillisecond);

// A Delphi 12 unit of count declarations, padded with code to about 2 MB.
std::string bigUnit(int count)
{
    DcuBuilder b(0x2400034D);
    b.header(0x383E6EA0, "Big").source("Big.pas");
    b.uses(false, "System", {{"Integer", true}, {"TObject", true}}).uses(false, "SysInit");
    const uint32_t voidType = b.voidType();
    for (int i = 0; i < count; i += 5) {
        const std::string n = std::to_string(i);
        const uint32_t e = b.enumType(1, 2);
        b.constant("ekA" + n, e, 0).constant("ekB" + n, e, 1).constant("ekC" + n, e, 2).typeName("TKind" + n, e);
        const uint32_t c = b.classType(2, {{"FValue", 1}, {"FKind", e}}, {{"Run", 0}}, "Value", 1);
        b.typeName("TThing" + n, c);
        b.constant("Limit" + n, 1, i).variable(0x20, "Counter" + n, 1);
        b.procedure("Compute" + n, 1, {{"A", 1}, {"B", 1}, {"C", e}});
        b.procedure("TThing" + n + ".Run", voidType, {{"Self", c}});
    }
    const size_t target = size_t{2} << 20;
    if (b.offset() + 16 < target)
        b.code(target - b.offset() - 16);
    b.end();
    return b.finish();
}

void BM_WalkBigUnit(benchmark::State& state)
{
    const std::string unit = bigUnit(kDeclarations);
    size_t declarations = 0;
    for (auto _ : state) {
        const Result<DcuUnit> read = readDcu(viewOf(unit));
        if (!read || !read->complete) {
            state.SkipWithError("the unit does not read whole");
            return;
        }
        declarations = read->declarations.size();
        benchmark::DoNotOptimize(declarations);
    }
    state.counters["bytes"] = double(unit.size());
    state.counters["declarations"] = double(declarations);
}
BENCHMARK(BM_WalkBigUnit)->Unit(benchmark::kMillisecond);

void BM_WriteBigUnitPascal(benchmark::State& state)
{
    const std::string bytes = bigUnit(kDeclarations);
    const Result<DcuUnit> unit = readDcu(viewOf(bytes));
    if (!unit || !unit->complete) {
        state.SkipWithError("the unit does not read whole");
        return;
    }
    size_t length = 0;
    for (auto _ : state) {
        const std::string text = unitPascalText(writeUnitPascal(*unit));
        length = text.size();
        benchmark::DoNotOptimize(length);
    }
    state.counters["declarations"] = double(unit->declarations.size());
    state.counters["text bytes"] = double(length);
}
BENCHMARK(BM_WriteBigUnitPascal)->Unit(benchmark::kMillisecond);

void BM_ListPackageUnits(benchmark::State& state)
{
    std::vector<std::pair<std::string, std::string>> units;
    for (int i = 0; i < kPackageUnits; ++i) {
        const std::string name = "Bench.Unit" + std::to_string(i);
        units.emplace_back(name, smallUnit(0x2400034D, name));
    }
    const std::string dcp = extendedDcp(0x2400034D, "Bench", units);
    for (auto _ : state) {
        const Result<DcpContents> package = readDcpBytes(dcp);
        if (!package) {
            state.SkipWithError(package.error().c_str());
            return;
        }
        size_t whole = 0;
        for (const DcpContents::UnitImage& image : package->unitImages) {
            const Result<DcuUnit> unit = readDcuImage(viewOf(dcp), image.offset);
            whole += unit && unit->complete ? 1 : 0;
        }
        if (whole != units.size() + 1) {
            state.SkipWithError("a unit does not read whole");
            return;
        }
        benchmark::DoNotOptimize(whole);
    }
    state.counters["units"] = kPackageUnits;
    state.counters["bytes"] = double(dcp.size());
}
BENCHMARK(BM_ListPackageUnits)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return quillon::bench::runCoreBenchmarks(argc, argv);
}
