// libFuzzer target for the export name analysis: the plain listings
// (support/ReferenceListings.h), which walk the name table on every call,
// and the per-load index must give the same items, details, count texts and
// meter calls for any name table.
//
// Input: fields separated by NUL bytes (export names never hold one). The
// first field lists extra unit names to ask about and the second extra class
// names, each split at "\n"; every further field is one export name in
// name-table order. The units asked about are the extra ones and the unit
// parts of the first names; the classes the extra ones, those listed for
// the unit and the class parts of the first names.

#include "FuzzTarget.h"

#include "package/ExportNames.h"
#include "support/ReferenceListings.h"
#include "util/ExtractToken.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace quillon;

namespace {

class RecordingMeter : public MeterSink {
public:
    std::vector<int> calls; // a total as -1 - total, a completed count as itself
    void setTotal(int total) override { calls.push_back(-1 - total); }
    void setCompleted(int completed) override { calls.push_back(completed); }
};

bool same(const NameListing& a, const NameListing& b)
{
    if (a.panelText != b.panelText || a.items.size() != b.items.size())
        return false;
    for (size_t k = 0; k < a.items.size(); ++k)
        if (a.items[k].text != b.items[k].text || a.items[k].name != b.items[k].name)
            return false;
    return true;
}

bool same(const MemberListing& a, const MemberListing& b)
{
    if (a.panelText != b.panelText || a.items.size() != b.items.size())
        return false;
    for (size_t k = 0; k < a.items.size(); ++k) {
        const MemberInfo& x = a.items[k].info;
        const MemberInfo& y = b.items[k].info;
        if (a.items[k].text != b.items[k].text || x.ordinal != y.ordinal || x.address != y.address ||
            x.methodName != y.methodName || x.exportName != y.exportName || x.unitName != y.unitName ||
            x.className != y.className || x.suffix != y.suffix || x.addressOk != y.addressOk)
            return false;
    }
    return true;
}

void addOnce(std::vector<std::string>& list, std::string_view s, size_t max)
{
    if (list.size() < max && std::find(list.begin(), list.end(), s) == list.end())
        list.emplace_back(s);
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_exportnames)
{
    fuzz::FuzzInput in(data, size);
    const std::string_view extraUnits = in.field('\0');
    const std::string_view extraClasses = in.field('\0');

    std::vector<std::string> units, classes;
    for (fuzz::FuzzInput u(extraUnits); !u.empty();)
        addOnce(units, u.field('\n'), 2);
    for (fuzz::FuzzInput c(extraClasses); !c.empty();)
        addOnce(classes, c.field('\n'), 2);

    // Ordinal indices that sometimes repeat and sometimes lie outside the
    // address table, as in damaged packages.
    ExportNameList table(7);
    for (uint32_t i = 0; !in.empty() && i < 1000; ++i) {
        const std::string_view name = in.field('\0');
        table.add(std::string(name), (i * 2654435761u) % 1024, 0x1000 + 16 * i, name.size() % 5 != 3);
        if (i < 4) {
            const TokenSpan unitPart = extractTokenView(name, '\0', '.', 1);
            addOnce(units, unitPart.token, 4);
            addOnce(classes, extractTokenView(name, '.', '.', unitPart.endPos).token, 4);
        }
    }
    const ExportNameIndex index(table);

    for (const std::string& u : units) {
        RecordingMeter plainMeter, indexMeter;
        const NameListing plain = reference::listClasses(table, u, &plainMeter);
        FUZZ_CHECK(same(plain, index.listClasses(u, &indexMeter)));
        FUZZ_CHECK(plainMeter.calls == indexMeter.calls);

        std::vector<std::string> asked = classes;
        for (const NameItem& c : plain.items)
            addOnce(asked, c.name, classes.size() + 4);
        for (const std::string& c : asked) {
            FUZZ_CHECK(reference::hasClassMembers(table, u, c) == index.hasClassMembers(u, c));
            RecordingMeter pm, im;
            FUZZ_CHECK(same(reference::listMembers(table, u, c, &pm), index.listMembers(u, c, &im)));
            FUZZ_CHECK(pm.calls == im.calls);
        }
    }
}
