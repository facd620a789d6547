// Class anatomy read from a package's own data: every class of a package
// with 600 classes (as a large run-time library has), from opening the
// reader (the export and import index, the VMT layout vote) to the last
// class's published part; and one class with 500 published properties.
// The packages come from the test class-image builder, in the Delphi 2010
// layout (extended property data, UTF-8 names).

#include "classes/ClassReader.h"
#include "support/ClassImageBuilder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

using namespace quillon;
using namespace quillon::test;

namespace {

// Writes the image to a temporary file and opens it as a package.
PackageImage openImage(const ClassImage& image, const std::string& name)
{
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    image.file.writeTo(path);
    auto opened = PackageImage::open(path);
    if (!opened)
        throw std::runtime_error(opened.error());
    PackageImage package = std::move(*opened);
    package.readExportDirectory();
    std::filesystem::remove(path);
    return package;
}

PropertyPlan property(const std::string& name, uint32_t offset, const char* type)
{
    return {name, type, {}, {AccessPlan::Kind::Field, offset, {}}, {AccessPlan::Kind::Virtual, offset / 4, {}}};
}

ClassImage manyClasses(int count)
{
    ClassImageBuilder b({false, 88, false, true, false, 0x600}); // 600 blocks fit below the imports
    b.imports({{"rtl140.bpl", {{"@System@Classes@TComponent@", 1}, {"@$xp$14System@Integer", 2}}}});
    b.enumType("TAlign", {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"});
    for (int i = 0; i < count; ++i) {
        ClassPlan c{"Bench.Unit" + std::to_string(i % 40),
                    "TClass" + std::to_string(i),
                    0x80,
                    {},
                    true,
                    0xFFFF,
                    {},
                    {},
                    {},
                    {},
                    {}};
        if (i == 0)
            c.parent.imported = {{0, 0}};
        else
            c.parent.local = "TClass" + std::to_string(i - 1);
        for (int k = 0; k < 8; ++k)
            c.properties.push_back(
                property("Prop" + std::to_string(k), 0x40 + 4 * uint32_t(k), k % 2 ? "TAlign" : "Integer"));
        c.properties[1].defaultValue = 3;
        c.properties[2].write = {AccessPlan::Kind::Method, 0, "@Bench@TShared@SetValue$qqri"};
        c.extended = {{"Prop0", 3}, {"Hidden", 0}};
        c.methods = {{"Click", "@Bench@TShared@Click$qqrp14System@TObject"}};
        c.fields = {{"Owner", 0x30, {"", std::pair<size_t, size_t>{0, 0}}}};
        b.addClass(std::move(c));
    }
    return b.build();
}

ClassImage wideClass(int properties)
{
    ClassImageBuilder b({false, 88, false, true, false, 0x10000});
    ClassPlan c{"Bench.Wide", "TWide", 0x1000, {}, true, 0xFFFF, {}, {}, {}, {}, {}};
    for (int k = 0; k < properties; ++k)
        c.properties.push_back(property("Property" + std::to_string(k), 0x40 + 4 * uint32_t(k), "Integer"));
    b.addClass(std::move(c));
    return b.build();
}

void BM_EveryClassOfAPackage(benchmark::State& state)
{
    const PackageImage package = openImage(manyClasses(static_cast<int>(state.range(0))), "bench_classes.bpl");
    size_t properties = 0;
    for (auto _ : state) {
        const ClassReader reader(package, 140);
        properties = 0;
        for (const ClassRef& ref : reader.classes()) {
            const auto anatomy = reader.read(ref);
            if (!anatomy)
                state.SkipWithError(anatomy.error().c_str());
            else
                properties += anatomy->properties.size();
        }
        benchmark::DoNotOptimize(properties);
    }
    state.counters["classes"] = static_cast<double>(state.range(0));
    state.counters["properties"] = static_cast<double>(properties);
}
BENCHMARK(BM_EveryClassOfAPackage)->Arg(600)->Unit(benchmark::kMillisecond);

void BM_ClassWith500Properties(benchmark::State& state)
{
    const PackageImage package = openImage(wideClass(500), "bench_wide.bpl");
    const ClassReader reader(package, 140);
    for (auto _ : state) {
        const auto anatomy = reader.read(reader.classes().at(0));
        if (!anatomy || anatomy->properties.size() != 500)
            state.SkipWithError("the wide class does not read");
        benchmark::DoNotOptimize(anatomy);
    }
}
BENCHMARK(BM_ClassWith500Properties)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
