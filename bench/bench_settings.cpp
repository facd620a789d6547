// The settings store's two time-critical paths:
// - one keystroke in a path box: the search path written into a user.reg of 2 MB
//   (the IDE's keys among 20,000 others);
// - the System page's start-up fill with 500 known packages whose files
//   exist: copies of the real package fixture DemoPkg.dpl, so each row pays
//   for a full type probe (PE headers, resources, package information) and a
//   statx call, plus 200 shared files in system.reg;
// - the same fill over a user.reg whose IDE key "Library" holds one value
//   of 100 MB on one line, beside the search path that the fill reads.
//   Besides the time it reports the fill's peak memory: the process's peak
//   resident size, reset before the runs, less the size before them.

#include "platform/WinePrefix.h"
#include "settings/IdeInstallations.h"
#include "settings/IdeSettings.h"
#include "settings/IdeSettingsSnapshot.h"
#include "support/IdeFixture.h"
#include "support/TempPrefix.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace quillon;
using quillon::test::TempPrefix;

namespace {

// The package fixture, found beside this source file. A compiler cache may
// have made the source's name relative to the build folder (build/bench),
// so that folder, the executable's, is tried as the base too.
std::string fixturePath()
{
    const std::string self = __FILE__;
    const std::string relative = self.substr(0, self.rfind('/')) + "/../tests/fixtures/DemoPkg.dpl";
    if (self.front() == '/' || std::filesystem::exists(relative))
        return relative;
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / relative).string();
}

std::string fillerKeys(size_t bytes)
{
    std::string keys;
    for (int i = 0; keys.size() < bytes; ++i)
        keys += "\n[Software\\\\Vendor\\\\Product" + std::to_string(i) +
                "] 1700000000\n#time=1d9a1b2c3d4e5f6\n\"Path\"=\"C:\\\\Program Files\\\\Vendor\\\\Product" +
                std::to_string(i) + "\"\n\"Count\"=dword:0000002a\n";
    return keys;
}

void BM_KeystrokeWrite2MB(benchmark::State& state)
{
    TempPrefix p;
    const std::string ide =
        TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Library",
                        {"\"PackageDCPOutputDir\"=\"\"", "\"PackageDLLOutputDir\"=\"\"", "\"SearchPath\"=\"\""});
    p.writeUserReg(ide + fillerKeys(2u << 20));
    state.counters["file_bytes"] = double(std::filesystem::file_size(p.path("user.reg")));
    const WinePrefix prefix = p.prefix();
    QString text = QStringLiteral("C:\\");
    for (auto _ : state) {
        text += QChar(char16_t(u'a' + text.size() % 26));
        if (text.size() > 200)
            text = QStringLiteral("C:\\");
        writeIdeText(prefix, IdeSetting::SearchPath, text);
    }
    if (const auto r = readIdeText(prefix, IdeSetting::SearchPath); !r || *r != text)
        state.SkipWithError("the last keystroke was not stored");
}
BENCHMARK(BM_KeystrokeWrite2MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_StartupFill500(benchmark::State& state)
{
    TempPrefix p;
    const std::string package = test::readWholeFile(fixturePath());
    std::string known = "\n[Software\\\\Borland\\\\Delphi\\\\3.0\\\\Known Packages] 1700000000\n";
    std::string disabled = "\n[Software\\\\Borland\\\\Delphi\\\\3.0\\\\Disabled Packages] 1700000000\n";
    std::string shared = "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\SharedDLLs] 1700000000\n";
    for (int i = 0; i < 500; ++i) {
        const std::string name = "Pkg" + std::to_string(i) + ".dpl";
        p.writeFile("drive_c/Program Files/Borland/Delphi 3/Bin/" + name, package);
        // Stored in other letter case than on disk, as the IDE often does.
        known += "\"C:\\\\PROGRAM FILES\\\\Borland\\\\Delphi 3\\\\BIN\\\\" + name + "\"=\"Package number " +
                 std::to_string(i) + "\"\n";
        if (i % 10 == 0)
            disabled += "\"c:\\\\program files\\\\borland\\\\delphi 3\\\\bin\\\\" + name + "\"=\"x\"\n";
        if (i % 3 == 0)
            shared += "\"C:\\\\Program Files\\\\Borland\\\\Delphi 3\\\\Bin\\\\" + name + "\"=dword:00000001\n";
    }
    for (int i = 0; i < 100; ++i)
        shared += "\"C:\\\\Windows\\\\System32\\\\lib" + std::to_string(i) + ".dll\"=dword:00000001\n";
    p.writeUserReg(
        known + disabled +
        TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Compiling",
                        {"\"ShowPackageDetails\"=\"1\"", "\"WarnOnPackageRebuild\"=\"0\""}) +
        TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Debugging",
                        {"\"DetailedExceptions\"=\"1\"", "\"EnableCPU\"=\"0\"", "\"FlyOverWatches\"=\"1\""}) +
        TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Library", {"\"SearchPath\"=\"C:\\\\Lib\""}) +
        fillerKeys(200u << 10));
    p.writeSystemReg(shared + fillerKeys(1u << 20));
    const WinePrefix prefix = p.prefix();
    for (auto _ : state) {
        QStringList sharedPackages;
        const IdeSettingsSnapshot d = readIdeSettingsSnapshot(prefix, sharedPackages);
        if (!d.status || d.rows.size() != 500 || !d.rows[0].file.facts || d.rows[0].file.type != "Run/Dsgn")
            state.SkipWithError("the fill did not read every package");
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_StartupFill500)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A field of /proc/self/status in MB ("VmHWM", "VmRSS"); 0 when unknown.
double statusMB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0;
}

void BM_FillHundredMBLine(benchmark::State& state)
{
    TempPrefix p;
    {
        std::ofstream out(p.path("user.reg"), std::ios::binary);
        out << p.header(true)
            << TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Known Packages", {"\"C:\\\\Lib\\\\a.dpl\"=\"A\""})
            << TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Compiling",
                               {"\"ShowPackageDetails\"=\"1\"", "\"WarnOnPackageRebuild\"=\"0\""})
            << TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Debugging",
                               {"\"DetailedExceptions\"=\"1\"", "\"EnableCPU\"=\"0\"", "\"FlyOverWatches\"=\"1\""})
            << TempPrefix::key("Software\\Borland\\Delphi\\3.0\\Library", {"\"SearchPath\"=\"C:\\\\Lib\""})
            << "\"BrowsingPath\"=\"";
        const std::string chunk(1 << 20, 'b');
        for (int i = 0; i < 100; ++i)
            out << chunk;
        out << "\"\n";
    }
    p.writeSystemReg(fillerKeys(1u << 20));
    const WinePrefix prefix = p.prefix();
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5"; // resets the peak resident size
    }
    const double before = statusMB("VmRSS");
    for (auto _ : state) {
        QStringList sharedPackages;
        const IdeSettingsSnapshot d = readIdeSettingsSnapshot(prefix, sharedPackages);
        if (!d.status || d.rows.size() != 1 || d.text(IdeSetting::SearchPath) != QStringLiteral("C:\\Lib"))
            state.SkipWithError("the fill did not read the settings");
        benchmark::DoNotOptimize(d);
    }
    state.counters["peak_MB"] = statusMB("VmHWM") - before;
}
BENCHMARK(BM_FillHundredMBLine)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

// Every IDE of a prefix with 6 IDEs and 300 registered packages found, and
// every registration listed (the registry read, macros resolved, paths
// mapped); then the same with each registration's file facts (found,
// compiler, usage), as quillon-cli ide packages shows them.
void BM_FindIdesAndList300(benchmark::State& state)
{
    TempPrefix p(WinePrefix::Arch::Win64);
    quillon::test::writeManyIdes(p, 6, 50);
    const bool facts = state.range(0) != 0;
    size_t registrations = 0;
    for (auto _ : state) {
        registrations = 0;
        for (const IdeInstallation& ide : findIdes(p.prefix())) {
            const IdePackages packages = readIdePackages(p.prefix(), ide);
            registrations += packages.registrations.size();
            if (facts)
                for (const IdeRegistration& r : packages.registrations)
                    benchmark::DoNotOptimize(readIdePackageFacts(r));
        }
    }
    if (registrations != 300)
        state.SkipWithError("the prefix does not hold 300 registrations");
    state.counters["registrations"] = double(registrations);
}
BENCHMARK(BM_FindIdesAndList300)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
