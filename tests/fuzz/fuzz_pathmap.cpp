// libFuzzer target for the Windows path mapping of a Wine prefix. Two
// prefixes are made once, a 32-bit and a 64-bit one, each with drives C:
// (drive_c), D: (a folder below it), Z: (a folder of its own), E: (a link to
// nothing) and F: (a link to itself), names in mixed case, a link from a
// folder to itself and one out of the drive.
//
// What must hold for every path: one mapper used for many paths answers as
// a fresh one does; a mapped path is absolute, without empty, "." or ".."
// names; a mapped file that exists maps back to a Windows path that leads to
// the same file (outside the system folder that a 64-bit prefix redirects);
// the Windows form of any Unix path starts with a drive; a name found
// ignoring case is the first such entry of its folder, as Wine takes it.
//
// Input: a byte of switches (bit 0 the 64-bit prefix, bit 1 the paths as
// UTF-16 units, so that lone surrogates occur), then the paths separated by
// line feeds.

#include "FuzzTarget.h"

#include "platform/WinePrefix.h"

#include <QString>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

using namespace quillon;

namespace {

void makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        std::abort();
}

std::string makePrefix(const char* name, bool win64)
{
    const std::string p = fuzz::scratchFolder() + "/" + name;
    for (const char* dir :
         {"", "/drive_c", "/drive_c/windows", "/drive_c/windows/system32", "/drive_c/windows/syswow64",
          "/drive_c/windows/system32/drivers", "/drive_c/windows/system32/drivers/etc", "/drive_c/Lib",
          "/drive_c/Lib/Sub", "/drive_c/Lib/\xC3\x84pfel", "/drive_z", "/dosdevices"})
        makeFolder(p + dir);
    for (const char* file :
         {"/drive_c/windows/system32/Kernel32.dll", "/drive_c/windows/syswow64/kernel32.DLL",
          "/drive_c/windows/system32/drivers/etc/hosts", "/drive_c/Lib/Pkg.dpl", "/drive_c/Lib/pkg.DPL",
          "/drive_c/Lib/Sub/VCL30.DPL", "/drive_c/Lib/\xC3\xA4pfel.dpl", "/drive_z/readme"})
        fuzz::writeFileOrDie(p + file, "");
    fuzz::writeFileOrDie(p + "/system.reg",
                         std::string("WINE REGISTRY Version 2\n\n#arch=") + (win64 ? "win64" : "win32") + "\n");
    const std::pair<const char*, const char*> links[] = {
        {"/dosdevices/c:", "../drive_c"},
        {"/dosdevices/d:", "../drive_c/Lib"},
        {"/dosdevices/z:", "../drive_z"},
        {"/dosdevices/e:", "../missing"},
        {"/dosdevices/f:", "f:"},
        {"/drive_c/Loop", "."},
        {"/drive_c/Up", ".."},
    };
    for (const auto& [link, target] : links)
        if (::symlink(target, (p + link).c_str()) != 0 && errno != EEXIST)
            std::abort();
    return p;
}

// Wine's choice among the entries of folder that equal name ignoring case:
// the first in the folder's own order.
std::string firstCaseMatch(const std::string& folder, const QString& name)
{
    std::string found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (QString::fromUtf8(e->d_name).compare(name, Qt::CaseInsensitive) == 0) {
                found = e->d_name;
                break;
            }
        ::closedir(d);
    }
    return found;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat x {
    }, y{};
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_pathmap)
{
    static const WinePrefix prefixes[] = {WinePrefix(makePrefix("win32", false)),
                                          WinePrefix(makePrefix("win64", true))};
    fuzz::FuzzInput in(data, size);
    const uint8_t switches = in.byte();
    const WinePrefix& prefix = prefixes[switches & 1];
    const std::string_view rest = in.rest();
    const QString text =
        switches & 2 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(rest.data()), qsizetype(rest.size() / 2))
                     : QString::fromUtf8(rest.data(), qsizetype(rest.size()));

    WinePathMapper mapper(prefix);
    for (const QString& windowsPath : text.split(u'\n').mid(0, 8)) {
        const auto mapped = prefix.unixPath(windowsPath);
        FUZZ_CHECK(mapper.unixPath(windowsPath) == mapped);
        if (mapped) {
            FUZZ_CHECK(mapped->starts_with('/'));
            for (const QString& name : QString::fromStdString(mapped->substr(1)).split(u'/'))
                FUZZ_CHECK(name != u"." && name != u".." && (!name.isEmpty() || *mapped == "/"));
            // A last name found ignoring case is the first such entry.
            const QString asked =
                windowsPath.mid(std::max(windowsPath.lastIndexOf(u'\\'), windowsPath.lastIndexOf(u'/')) + 1);
            const size_t slash = mapped->rfind('/');
            const QString got = QString::fromStdString(mapped->substr(slash + 1));
            if (slash > 0 && asked != got && asked.compare(got, Qt::CaseInsensitive) == 0)
                FUZZ_CHECK(mapped->substr(slash + 1) == firstCaseMatch(mapped->substr(0, slash), asked));
            const QString back = prefix.windowsPath(*mapped);
            const bool redirected = prefix.arch() == WinePrefix::Arch::Win64 &&
                                    back.startsWith(u"C:\\windows\\system32", Qt::CaseInsensitive);
            if (!back.isEmpty() && !redirected && ::access(mapped->c_str(), F_OK) == 0) {
                const auto again = prefix.unixPath(back);
                FUZZ_CHECK(again && sameFile(*again, *mapped));
            }
        }
        const QString windows = prefix.windowsPath(windowsPath.toStdString());
        FUZZ_CHECK(windows.isEmpty() || (windows.size() >= 3 && windows[0] >= u'A' && windows[0] <= u'Z' &&
                                         windows[1] == u':' && windows[2] == u'\\'));
    }
}
