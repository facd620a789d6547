// libFuzzer target for the registry walk of the settings store: a hive file
// from fuzz bytes in a prefix folder, then opens, reads and writes through a
// registry context, with the Wow6432Node redirection of a 32-bit program's
// view of HKEY_LOCAL_MACHINE in a 64-bit prefix.
//
// What must hold: an opened key is found again by its file path in the
// native view, with the same values; every listed value reads; a write to
// an open key succeeds, reads back, and leaves the key's other values as
// they were; a refused write leaves the file as it was.
//
// Input: a byte of switches (bit 0 HKEY_LOCAL_MACHINE, else
// HKEY_CURRENT_USER; bit 1 the 32-bit view; bit 2 a 64-bit prefix; bit 3
// the bytes as they are, else the header line is put in front), one line of
// steps separated by "|", then the hive file. Steps: "o<names>" opens keys
// (split at "\"), "c" closes, "q<name>" reads a value, "l" reads every
// listed value, "w<name>=<text>" writes a value.

#include "FuzzTarget.h"

#include "platform/WineRegistry.h"

#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

using namespace quillon;

namespace {

const std::string& prefixFolder()
{
    static const std::string folder = [] {
        const std::string f = fuzz::scratchFolder() + "/prefix";
        ::mkdir(f.c_str(), 0700);
        return f;
    }();
    return folder;
}

std::vector<std::pair<QString, RegistryValue>> valuesOf(const RegistryContext& ctx)
{
    std::vector<std::pair<QString, RegistryValue>> out;
    for (const QString& name : ctx.valueNames()) {
        const auto v = ctx.queryValue(name);
        FUZZ_CHECK(v); // a listed name must be readable
        out.emplace_back(name, *v);
    }
    return out;
}

bool sameValues(const std::vector<std::pair<QString, RegistryValue>>& a,
                const std::vector<std::pair<QString, RegistryValue>>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (a[k].first != b[k].first || a[k].second.type != b[k].second.type || a[k].second.data != b[k].second.data)
            return false;
    return true;
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_registry_walk)
{
    static const std::string header = "WINE REGISTRY Version 2\n";
    fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.byte();
    const RegistryRoot root = switches & 1 ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
    const RegistryView view = switches & 2 ? RegistryView::Wow64 : RegistryView::Native;
    const std::string arch = switches & 4 ? "#arch=win64\n" : "#arch=win32\n";
    const QString steps = QString::fromUtf8(in.field('\n'));
    std::string hive(in.rest());
    if (!(switches & 8))
        hive.insert(0, header + arch);

    const WinePrefix prefix(prefixFolder());
    const std::string file = root == RegistryRoot::CurrentUser ? prefix.userRegPath() : prefix.systemRegPath();
    const std::string other = root == RegistryRoot::CurrentUser ? prefix.systemRegPath() : prefix.userRegPath();
    fuzz::writeFileOrDie(file, hive);
    fuzz::writeFileOrDie(other, header + arch);

    RegistryContext ctx(prefix, root, view);
    int writes = 0;
    for (const QString& step : steps.split(u'|').mid(0, 12)) {
        const QString arg = step.mid(1);
        switch (step.isEmpty() ? u' ' : step[0].unicode()) {
        case u'o':
            if (ctx.openKey(arg)) {
                FUZZ_CHECK(ctx.isOpen());
                // The same key by its path in the file, without redirection.
                RegistryContext native(prefix, root);
                FUZZ_CHECK(native.openKey(ctx.keyPath()));
                FUZZ_CHECK(native.keyPath() == ctx.keyPath());
                FUZZ_CHECK(sameValues(valuesOf(native), valuesOf(ctx)));
            } else {
                FUZZ_CHECK(!ctx.isOpen() && ctx.keyPath().isEmpty());
            }
            break;
        case u'c':
            ctx.closeKey();
            break;
        case u'q':
            (void)ctx.queryValue(arg);
            break;
        case u'l':
            (void)valuesOf(ctx);
            break;
        case u'w': {
            if (++writes > 3)
                break;
            const QString name = arg.section(u'=', 0, 0);
            const QString text = arg.section(u'=', 1);
            const std::string before = fuzz::readFileOrEmpty(file);
            const auto valuesBefore = valuesOf(ctx);
            const QString key = ctx.keyPath();
            const bool written = ctx.setStringValue(name, text).ok();
            // Nothing stands in the way of a write to an open key below the root.
            FUZZ_CHECK(written == (ctx.isOpen() && !key.isEmpty()));
            if (!written) {
                FUZZ_CHECK(fuzz::readFileOrEmpty(file) == before);
                break;
            }
            FUZZ_CHECK(ctx.keyPath() == key);
            const auto v = ctx.queryValue(name);
            FUZZ_CHECK(v && v->type == RegType::Sz);
            FUZZ_CHECK(v->text() == text.left(text.indexOf(QChar(0))));
            std::vector<std::pair<QString, RegistryValue>> othersBefore, othersAfter;
            for (const auto& kv : valuesBefore)
                if (kv.first.compare(name, Qt::CaseInsensitive) != 0)
                    othersBefore.push_back(kv);
            for (const auto& kv : valuesOf(ctx))
                if (kv.first.compare(name, Qt::CaseInsensitive) != 0)
                    othersAfter.push_back(kv);
            FUZZ_CHECK(sameValues(othersBefore, othersAfter));
            break;
        }
        default:
            break;
        }
    }
}
