// libFuzzer target: a PE image from arbitrary bytes through the resource
// directory walk, then every resource through the reader its type calls
// for (string tables, bitmaps, icon and cursor groups, version
// information, forms). Runs on the fuzzer's buffer; no file is needed.

#include "FuzzTarget.h"

#include "platform/PeImage.h"
#include "resources/FormText.h"
#include "resources/ResourceDirectory.h"
#include "resources/ResourceImages.h"
#include "resources/StringTable.h"
#include "resources/VersionInfo.h"

using namespace quillon;

namespace {

volatile size_t g_sink;

void checkFailure(const Failure& f)
{
    FUZZ_CHECK(!f.what.empty());
    FUZZ_CHECK(f.what.find('\n') == std::string::npos);
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_resources)
{
    const auto image = PeImage::parse(ByteView(data, size));
    if (!image)
        return;
    const auto resources = readResources(*image);
    if (!resources) {
        checkFailure(resources.failure());
        FUZZ_CHECK(resources.kind() == ErrorKind::Malformed);
        return;
    }
    // Each directory is read once, so the list can never hold more entries
    // than the file has room for.
    FUZZ_CHECK(resources->size() <= size / 8);
    size_t n = 0;
    for (const ResourceEntry& e : *resources) {
        if (++n > 512) // enough for every kind; keeps one input fast
            break;
        FUZZ_CHECK(!e.data || e.data->size() == e.size);
        g_sink = g_sink + resourceTypeText(e.type).size() + e.name.text().size();
        if (!e.data)
            continue;
        if (e.isType(ResourceBitmap)) {
            if (const auto bmp = bitmapFileBytes(*e.data))
                FUZZ_CHECK(bmp->size() == e.data->size() + 14);
        } else if (e.isType(ResourceGroupIcon) || e.isType(ResourceGroupCursor)) {
            if (const auto ico = iconFileBytes(e, *resources); !ico)
                checkFailure(ico.failure());
        } else if (e.isType(ResourceVersion)) {
            if (const auto v = readVersionInfo(*e.data))
                g_sink = g_sink + fileVersionSummary(*v).size();
        } else if (e.isType(ResourceRcData) && isFormData(*e.data)) {
            if (const auto text = formTextOf(*e.data))
                g_sink = g_sink + text->size();
        }
    }
    if (const auto strings = readStringTables(*resources); !strings)
        checkFailure(strings.failure());
    g_sink = g_sink + moduleFileVersionText(*image).size();
}
