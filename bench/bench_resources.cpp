// Resources of big packages, read from a package built in memory:
//   forms:   converting every form of a package with 200 forms (40
//            properties and 12 child objects each, strings, sets, lists, a
//            collection, a 4 KB image list) to .dfm text, one of them with a
//            5 MB binary property; the directory walk included;
//   big binary: that one 5 MB form alone;
//   listing: the resource directory of a package with 10,000 resources
//            (RCDATA, string tables and bitmaps under 10,000 names).

#include "platform/PeImage.h"
#include "resources/FormText.h"
#include "resources/ResourceDirectory.h"
#include "support/ResourceFixtures.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace quillon;
using namespace quillon::test;

namespace {

constexpr int kForms = 200;
// 5 << 20 is 5,242,880 bytes. Only form 0 of the package carries a bitmap this large; the other
// 199 take 4,096 bytes each.
constexpr uint32_t kBigBinary = 5u << 20;
constexpr int kResources = 10000;

// Writes one form stream front to back. The calls must nest: every object, list, collection and
// item that is opened needs its own end(), or whatever follows would be read as part of it. The
// object's name is the class name without its T, so index 7 gives BenchForm7 of class TBenchForm7.
std::vector<uint8_t> benchForm(int index, uint32_t binarySize)
{
    FormStreamWriter f;
    const std::string cls = "TBenchForm" + std::to_string(index);
    f.object(cls, cls.substr(1));
    for (int p = 0; p < 10; ++p) {
        f.prop("Left" + std::to_string(p)).int16(int16_t(p * 100));
        // The apostrophe makes the converter quote: .dfm text doubles it inside a string.
        f.prop("Caption" + std::to_string(p)).string("Caption of the form, it's number " + std::to_string(p));
        f.prop("Anchors" + std::to_string(p)).set({"akLeft", "akTop", "akRight"});
        f.prop("Font.Name" + std::to_string(p)).ident("MS Sans Serif");
    }
    f.prop("Lines.Strings").list();
    // Each line comes to 68 or 69 characters with its number, just past the 64 at which the text
    // is split.
    for (int l = 0; l < 20; ++l)
        f.string("A line of a memo that runs on and on, to be split at 64 characters " + std::to_string(l));
    f.end();
    f.prop("Columns").collection();
    for (int c = 0; c < 5; ++c)
        f.item(c).prop("Width").int32(64).prop("Title.Caption").wstring(u"Spalte \u00FC").end();
    f.end();
    f.prop("Bitmap").binary(std::vector<uint8_t>(binarySize, 0x5A));
    // Closes the form's property list, not the form: child objects may only follow once it has
    // ended. The end() after the buttons closes the child list.
    f.end();
    for (int c = 0; c < 12; ++c) {
        const std::string name = "Button" + std::to_string(c);
        // Two ends for a button: one for its properties, one for its empty list of children.
        f.object("TButton", name).prop("Caption").string(name).prop("Left").int8(int8_t(c)).end().end();
    }
    f.end();
    return f.bytes();
}

PeFile formsPackage()
{
    std::vector<ResourceItem> items;
    for (int i = 0; i < kForms; ++i) {
        std::u16string name = u"TBENCHFORM";
        for (char c : std::to_string(i))
            name += char16_t(c);
        items.push_back({ResId::of(RT_RCDATA), ResId::named(name), 0, benchForm(i, i == 0 ? kBigBinary : 4096)});
    }
    return packageWithResources(items);
}

PeImage imageOf(const PeFile& file)
{
    return std::move(*PeImage::parse(ByteView(file.bytes.data(), file.bytes.size())));
}

void BM_ConvertEveryForm(benchmark::State& state)
{
    // Static because the library may call a benchmark function several times while it settles the
    // iteration count; the package is then built only once.
    static const PeFile file = formsPackage();
    const PeImage image = imageOf(file);
    size_t bytes = 0;
    for (auto _ : state) {
        const auto resources = readResources(image);
        // Reset on each pass, so the counter gives the text of one pass and not a sum over the
        // iterations.
        bytes = 0;
        for (const ResourceEntry& e : *resources)
            if (e.data && isFormData(*e.data))
                bytes += formTextOf(*e.data)->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["text_MB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_ConvertEveryForm)->Unit(benchmark::kMillisecond);

void BM_ConvertBigBinaryForm(benchmark::State& state)
{
    // Built before the loop, so only the conversion is timed.
    const std::vector<uint8_t> form = benchForm(0, kBigBinary);
    for (auto _ : state)
        benchmark::DoNotOptimize(formTextOf(ByteView(form.data(), form.size()))->size());
}
BENCHMARK(BM_ConvertBigBinaryForm)->Unit(benchmark::kMillisecond);

void BM_ListResources(benchmark::State& state)
{
    static const PeFile file = [] {
        std::vector<ResourceItem> items;
        for (int i = 0; i < kResources; ++i) {
            const int kind = i % 3;
            const ResId type = ResId::of(kind == 0 ? RT_RCDATA : kind == 1 ? 6u : 2u);
            std::u16string name = u"RES";
            for (char c : std::to_string(i))
                name += char16_t(c);
            // String tables are identified by number, the other two kinds by name: i = 4 gives
            // string table 5, i = 3 gives RCDATA RES3. As i differs each time, no type and name
            // pair repeats.
            items.push_back({type, kind == 1 ? ResId::of(uint32_t(i + 1)) : ResId::named(name), 0x0409,
                             std::vector<uint8_t>(32, uint8_t(i))});
        }
        return packageWithResources(items);
    }();
    const PeImage image = imageOf(file);
    size_t n = 0;
    for (auto _ : state) {
        const auto resources = readResources(image);
        n = resources->size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["resources"] = double(n);
}
BENCHMARK(BM_ListResources)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
