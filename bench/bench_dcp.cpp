// Reading compiled packages (.dcp) that are big in two ways, alone and
// together with the package source text made from them:
//   sparse:     a 1.5 GB file whose first bytes are the worked example
//               (DemoPkg.dcp) and the rest a hole; the layout names only
//               the first 600 bytes;
//   many names: 32 million one-byte required names (64 MB of names), then
//               one unit, the lead block and the end record;
//   small:      the worked example alone, for the cost of one call;
//   later form: a "PKG7" file of 2 million one-byte unit names in 26-byte
//               records (52 MB), read by its counts;
//   extended:   "PKX0" files of 5,000 and 50,000 units (60-byte records,
//               names "Bench.Unit12345", 64-byte unit images), whose
//               package module's uses list names every unit, for the time
//               per name;
//   extended, big: a 300 MB "PKX0" file of 300 units whose compiled units
//               are 1 MB each (holes but for their magic): the walk reads
//               the table and the module's unit only.
// Besides the time, every case is run once more in a child process, and the
// child's peak resident set (getrusage, ru_maxrss) is reported as peak_MB,
// next to start_MB, what the child had resident before it began.

#include "dcp/CompiledPackageReader.h"
#include "dpk/CompiledPackageFile.h"
#include "dpk/DpkWriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quillon;

namespace {

constexpr uint64_t SparseSize = uint64_t(1536) << 20;
constexpr uint32_t ManyNames = 32u << 20;
constexpr uint32_t ManyUnits = 2u << 20;
constexpr uint32_t ExtendedUnitsSmall = 5000;
constexpr uint32_t ExtendedUnitsLarge = 50000;
constexpr uint32_t BigUnits = 300;
constexpr uint64_t BigUnitSize = uint64_t(1) << 20;

void appendU32(std::string& out, uint32_t v)
{
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

// Writes a "PKX0" file of units units (Delphi XE7 layout), each compiled
// unit unitSize bytes long but the package module's, which holds the uses
// list. Only the magic of each unit is written: the rest is a hole.
void writeExtended(const std::string& path, uint32_t units, uint64_t unitSize)
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < units; ++i)
        names.push_back("Bench.Unit" + std::to_string(i));
    const uint32_t moduleAt = units / 2; // the module's entry, amid the others
    std::string nameArea = std::string("Bench.bpl\0vcl\0rtl\0", 18);
    const uint32_t tableOffset = 32 + static_cast<uint32_t>(nameArea.size());
    uint64_t tableLength = 0;
    for (const std::string& n : names)
        tableLength += 60 + n.size() + 2;
    tableLength += 60 + 6 + 2; // ".Bench"
    const uint64_t tableEnd = tableOffset + tableLength;

    std::string uses;
    const auto use = [&uses](const std::string& n, uint8_t first) {
        uses += '\x65';
        uses += static_cast<char>(n.size());
        uses += n;
        uses += static_cast<char>(first);
        uses.append(2, '\0');
        uses += '\x66';
        uses += static_cast<char>(n.size());
        uses += n;
        appendU32(uses, 0x12345678);
        uses += '\x63';
    };
    use("System", 0);
    use("SysInit", 0);
    for (uint32_t i = units; i-- > 0;) // the source's order differs from link order
        use(names[i], 0);
    use("Classes", 0); // not in the table: ends the clause
    std::string module = std::string("\x00\x03\x00\x1C", 4) + std::string(4, '\0') + uses + std::string(1, '\0');

    std::string table;
    std::vector<uint64_t> offsets;
    uint64_t at = tableEnd;
    for (uint32_t i = 0; i <= units; ++i) {
        offsets.push_back(at);
        at += i == moduleAt ? module.size() : unitSize;
    }
    for (uint32_t i = 0; i <= units; ++i) {
        appendU32(table, static_cast<uint32_t>(offsets[i]));
        table.append(52, '\0');
        appendU32(table, i == moduleAt ? 3 : 0);
        table += i == moduleAt ? std::string(".Bench") : names[i < moduleAt ? i : i - 1];
        table.append(2, '\0');
    }
    std::string header("PKX0", 4);
    for (const uint32_t v : {2u, units + 1, static_cast<uint32_t>(tableLength), tableOffset, 0x50000000u, 0u, 9u})
        appendU32(header, v);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << header << nameArea << table;
    for (uint32_t i = 0; i <= units; ++i) {
        out.seekp(static_cast<std::streamoff>(offsets[i]));
        if (i == moduleAt)
            out << module;
        else
            out.write("\x00\x03\x00\x1C", 4);
    }
    out.close();
    if (::truncate(path.c_str(), static_cast<off_t>(at)) != 0)
        std::perror("truncate");
}

std::string fixturePath()
{
    const std::string self = __FILE__;
    return self.substr(0, self.rfind('/')) + "/../tests/fixtures/dpk/DemoPkg.dcp";
}

std::string tempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (name + std::to_string(::getpid()) + ".dcp")).string();
}

// The four files, written once and removed at exit.
struct Files {
    std::string small = fixturePath();
    std::string sparse = tempPath("quillon-bench-sparse-");
    std::string manyNames = tempPath("quillon-bench-names-");
    std::string laterForm = tempPath("quillon-bench-pkg7-");
    std::string extendedSmall = tempPath("quillon-bench-pkx5k-");
    std::string extendedLarge = tempPath("quillon-bench-pkx50k-");
    std::string extendedBig = tempPath("quillon-bench-pkx300m-");

    Files()
    {
        std::filesystem::copy_file(small, sparse, std::filesystem::copy_options::overwrite_existing);
        if (::truncate(sparse.c_str(), static_cast<off_t>(SparseSize)) != 0)
            std::perror("truncate");

        // Header: area length at 12, area offset at 16 right after the
        // names; then "a", zero, 32 million times; one unit record "u"
        // naming the lead block right after it, the lead block without a
        // name, and the end record.
        std::string header(32, '\0');
        const uint32_t areaOffset = 32 + 2 * ManyNames;
        const uint32_t areaLength = 22;
        std::memcpy(header.data() + 12, &areaLength, 4);
        std::memcpy(header.data() + 16, &areaOffset, 4);
        std::ofstream out(manyNames, std::ios::binary | std::ios::trunc);
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        std::string block;
        for (int i = 0; i < 1 << 16; ++i)
            block += std::string("a\0", 2);
        for (uint32_t i = 0; i < ManyNames; i += 1 << 16)
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        std::string tail;
        appendU32(tail, areaOffset + areaLength);
        tail += std::string(16, '\0') + std::string("u\0", 2) + std::string(27, '\0');
        tail += '\0';
        appendU32(tail, 0xFFFFFFFF);
        tail += std::string(2, '\0');
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));

        // "PKG7", no required package, ManyUnits records of 24 zero bytes
        // and the name "a".
        std::string later(32, '\0');
        const uint32_t fields[] = {0, ManyUnits, 26 * ManyUnits, 32, 0x00400000};
        std::memcpy(later.data(), "PKG7", 4);
        std::memcpy(later.data() + 4, fields, sizeof fields);
        std::ofstream pkg7(laterForm, std::ios::binary | std::ios::trunc);
        pkg7.write(later.data(), static_cast<std::streamsize>(later.size()));
        std::string records;
        for (int i = 0; i < 1 << 12; ++i)
            records += std::string(24, '\0') + std::string("a\0", 2);
        for (uint32_t i = 0; i < ManyUnits; i += 1 << 12)
            pkg7.write(records.data(), static_cast<std::streamsize>(records.size()));

        writeExtended(extendedSmall, ExtendedUnitsSmall, 64);
        writeExtended(extendedLarge, ExtendedUnitsLarge, 64);
        writeExtended(extendedBig, BigUnits, BigUnitSize);
    }
    ~Files()
    {
        std::filesystem::remove(sparse);
        std::filesystem::remove(manyNames);
        std::filesystem::remove(laterForm);
        std::filesystem::remove(extendedSmall);
        std::filesystem::remove(extendedLarge);
        std::filesystem::remove(extendedBig);
    }
};

const Files& files()
{
    static const Files f;
    return f;
}

const std::string& fileFor(int64_t which)
{
    const Files& f = files();
    switch (which) {
    case 0:
        return f.sparse;
    case 1:
        return f.manyNames;
    case 2:
        return f.small;
    case 3:
        return f.laterForm;
    case 4:
        return f.extendedSmall;
    case 5:
        return f.extendedLarge;
    default:
        return f.extendedBig;
    }
}

// The read as the package source takes it: without the unit named like the
// file.
DcpContents readForSource(const std::string& path)
{
    Result<DcpContents> c = readCompiledPackage(path);
    if (!c) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), c.error().c_str());
        std::exit(1);
    }
    leaveOutUnitNamedLikeFile(*c, path);
    return std::move(*c);
}

size_t readOnly(const std::string& path)
{
    const DcpContents c = readForSource(path);
    return c.requiredPackages.size() + c.containedUnits.size() + c.files.size();
}

size_t readAndWrite(const std::string& path)
{
    const DcpContents c = readForSource(path);
    return buildDpkFromDcpContents(c, path, dcpPackageName(c, "Bench")).size();
}

long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Runs fn(path) once in a child; gives its starting and peak resident set
// in MB.
void peakInChild(benchmark::State& state, size_t (*fn)(const std::string&), const std::string& path)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const long start = residentKiB();
        benchmark::DoNotOptimize(fn(path));
        const ssize_t w = ::write(pipeFds[1], &start, sizeof start);
        ::_exit(w == sizeof start ? 0 : 1);
    }
    ::close(pipeFds[1]);
    long start = 0;
    const ssize_t r = ::read(pipeFds[0], &start, sizeof start);
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || r != sizeof start || status != 0) {
        state.SkipWithError("the child measuring memory failed");
        return;
    }
    state.counters["start_MB"] = double(start) / 1024;
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
}

void run(benchmark::State& state, size_t (*fn)(const std::string&))
{
    const std::string& path = fileFor(state.range(0));
    peakInChild(state, fn, path);
    size_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = fn(path));
    state.counters["items"] = double(n);
}

// Argument: 0 sparse, 1 many names, 2 small, 3 later form, 4 and 5
// extended with 5,000 and 50,000 units, 6 extended of 300 MB.
void BM_ReadDcp(benchmark::State& state)
{
    run(state, readOnly);
}
BENCHMARK(BM_ReadDcp)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The same, with the package source text made from what was read.
void BM_DcpToSource(benchmark::State& state)
{
    run(state, readAndWrite);
}
BENCHMARK(BM_DcpToSource)->DenseRange(0, 6)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

BENCHMARK_MAIN();
