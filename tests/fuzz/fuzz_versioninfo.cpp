// libFuzzer target: arbitrary bytes as the data of a VERSION resource.
// Whatever reads has a four-part version text and strings cut at their
// node's end.

#include "FuzzTarget.h"

#include "resources/VersionInfo.h"

#include <algorithm>

using namespace quillon;

namespace {
volatile size_t g_sink;
} // namespace

QUILLON_FUZZ_TARGET(fuzz_versioninfo)
{
    const auto info = readVersionInfo(ByteView(data, size));
    if (!info) {
        FUZZ_CHECK(info.kind() == ErrorKind::Malformed);
        return;
    }
    if (info->fixed) {
        const std::string v = info->fixed->fileVersion();
        FUZZ_CHECK(std::count(v.begin(), v.end(), '.') == 3);
    }
    for (const VersionStringTable& t : info->tables) {
        // A key's UTF-16 units become at most 3 UTF-8 bytes each.
        FUZZ_CHECK(t.key.size() <= size / 2 * 3);
        for (const VersionString& s : t.strings) {
            FUZZ_CHECK(s.value.find('\0') == std::string::npos);
            g_sink = g_sink + s.name.size() + s.value.size();
        }
    }
    FUZZ_CHECK(info->translations.size() * 4 <= size);
    g_sink = g_sink + fileVersionSummary(*info).size();
}
