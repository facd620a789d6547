/*
 * Tests whether a file contains given units, classes or symbols. Units come from the package
 * information table through readPackageUnits, classes and symbols from the export directory
 * through exportFinds. checkPackageContent keeps one list of finds per condition, at the
 * condition's index, and is met only when no list is empty. The unit table is consulted first,
 * since a miss there saves loading the exports.
 */
#include "search/PackageContent.h"

#include "names/MangledName.h"
#include "package/PackageImage.h"
#include "package/PackageInfo.h"
#include "platform/PeImage.h"
#include "platform/PositionedFile.h"
#include "platform/WholeFile.h"
#include "util/AsciiText.h"
#include "util/Error.h"

#include <QString>

#include <algorithm>
#include <array>
#include <unordered_set>

namespace quillon {

namespace {

// No package information table comes near this; a resource that claims
// more is read only this far.
constexpr uint64_t kMaxPackageInfoBytes = uint64_t(16) << 20;

// The message names the file and the cause keeps the detailed reason. Callers may replace the kind
// afterwards, as for a file that cannot be opened.
Failure notAPackage(const std::string& path, std::string why)
{
    Failure failure(ErrorKind::NotAPackage, formatMessage("Not a package: %s", {path}));
    failure.cause = std::move(why);
    failure.file = path;
    return failure;
}

// Whether needle (its A-Z already lowered) occurs in haystack, A-Z ignoring
// case.
bool containsLowered(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (needle.size() > haystack.size())
        return false;
    // The last start at which needle still fits: 10 characters and a needle of 4 give 6. The size
    // check above keeps the subtraction from wrapping, and the bound keeps i + k inside haystack.
    const size_t last = haystack.size() - needle.size();
    for (size_t i = 0; i <= last; ++i) {
        if (asciiLower(haystack[i]) != needle[0])
            continue;
        size_t k = 1;
        while (k < needle.size() && asciiLower(haystack[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

// The segments joined by dots: "System.Classes.TStringList".
std::string joinedName(std::span<const std::string_view> segments)
{
    std::string joined;
    for (std::string_view s : segments) {
        if (!joined.empty())
            joined += '.';
        joined += s;
    }
    return joined;
}

// The class an export name declares, as the segments of its whole name
// (unit segments, then the class); empty when the name declares none.
// Mangled names: the virtual method table or the type information of a
// class, as the Classes page takes them (a record's type information reads
// the same and passes too). Delphi 3 names: "U..C" with an optional
// "@tail".
struct DeclaredClass {
    // These are views, not copies, so the bytes of the export name must stay in place while a
    // DeclaredClass is in use.
    std::array<std::string_view, MangledName::MaxSegments> segmentArray{};
    size_t count = 0;
    std::span<const std::string_view> segments() const { return {segmentArray.data(), count}; }
};

// Tries the mangled form first, by its prefix, and otherwise looks for "..". A name with a mangled
// prefix that declares no class is not tried as the other form.
DeclaredClass declaredClass(std::string_view name)
{
    DeclaredClass out;
    if (name.starts_with('@') || name.starts_with("_Z")) {
        const MangledName split = splitMangledName(name);
        if ((split.kind != MangledKind::VirtualTable && split.kind != MangledKind::TypeInfo) || split.segmentCount == 0)
            return out;
        for (std::string_view s : split.segments())
            out.segmentArray[out.count++] = s;
        return out;
    }
    // "Classes..TList@1" has its dots at 7, which gives the unit "Classes" and, with the tail cut,
    // the class "TList". A name that starts with the dots has no unit and is turned down.
    const size_t dots = name.find("..");
    if (dots == std::string_view::npos || dots == 0)
        return out;
    std::string_view cls = name.substr(dots + 2);
    cls = cls.substr(0, cls.find('@'));
    // A further dot means that the text is not a plain class name.
    if (cls.empty() || cls.find('.') != std::string_view::npos)
        return out;
    out.segmentArray[0] = name.substr(0, dots);
    out.segmentArray[1] = cls;
    out.count = 2;
    return out;
}

// A wanted text without a dot is compared with the class name alone, so "TStringList" finds
// "System.Classes.TStringList". With a dot it must equal the whole name: "Classes.TStringList"
// does not find that class.
bool classMatches(const DeclaredClass& declared, std::string_view wanted)
{
    if (declared.count == 0)
        return false;
    if (wanted.find('.') == std::string_view::npos)
        return sameUnitText(declared.segments().back(), wanted);
    return sameUnitText(joinedName(declared.segments()), wanted);
}

// Keeps the order of first appearance; the set only answers whether a text came before. A class
// exported both as a method table and as type information is thus listed once.
void addOnce(std::vector<ContentMatch>& out, std::unordered_set<std::string>& seen, ContentKind kind, std::string text)
{
    if (seen.insert(text).second)
        out.push_back({kind, std::move(text)});
}

// The finds of the class and symbol conditions in the export directory.
std::vector<std::vector<ContentMatch>> exportFinds(const PackageImage& module,
                                                   std::span<const ContentCondition> conditions)
{
    // Both lists run parallel to conditions. Unit conditions keep their slot, but it stays empty
    // here.
    std::vector<std::vector<ContentMatch>> finds(conditions.size());
    std::vector<std::unordered_set<std::string>> seen(conditions.size());
    std::vector<std::string> symbolNeedles(conditions.size());
    bool wantsClasses = false;
    for (size_t c = 0; c < conditions.size(); ++c) {
        // Lowered once here, because containsLowered folds only the haystack.
        if (conditions[c].kind == ContentKind::Symbol)
            symbolNeedles[c] = lowered(conditions[c].text);
        wantsClasses |= conditions[c].kind == ContentKind::Class;
    }
    std::string declaration; // kept between names: renders without allocating
    const uint32_t count = module.exportCount();
    for (uint32_t i = 0; i < count; ++i) {
        const std::string_view name = module.exportName(i);
        if (name.empty())
            continue;
        // One split of the name serves every class condition, and none is made when only symbols
        // are wanted.
        const DeclaredClass declared = wantsClasses ? declaredClass(name) : DeclaredClass{};
        bool declarationDone = false;
        bool hasDeclaration = false;
        for (size_t c = 0; c < conditions.size(); ++c) {
            const ContentCondition& condition = conditions[c];
            if (condition.kind == ContentKind::Class) {
                if (classMatches(declared, condition.text))
                    addOnce(finds[c], seen[c], ContentKind::Class, joinedName(declared.segments()));
            } else if (condition.kind == ContentKind::Symbol) {
                // The raw export name is searched first. Only on a miss is the readable
                // declaration rendered, at most once per name however many symbol conditions there
                // are.
                bool found = containsLowered(name, symbolNeedles[c]);
                if (!found) {
                    if (!declarationDone) {
                        // appendDeclaration adds to the string, so the text of an earlier name
                        // must go first.
                        declaration.clear();
                        hasDeclaration = appendDeclaration(name, declaration);
                        declarationDone = true;
                    }
                    found = hasDeclaration && containsLowered(declaration, symbolNeedles[c]);
                }
                if (found)
                    addOnce(finds[c], seen[c], ContentKind::Symbol, std::string(name));
            }
        }
    }
    return finds;
}

} // namespace

const char* contentKindName(ContentKind kind)
{
    switch (kind) {
    case ContentKind::Unit:
        return "unit";
    case ContentKind::Class:
        return "class";
    // Symbol shares the return below the switch, which leaves no path without a value.
    case ContentKind::Symbol:
        break;
    }
    return "symbol";
}

bool sameUnitText(std::string_view a, std::string_view b)
{
    // Both sides must be ASCII for the quick comparison, since some other characters fold to ASCII
    // letters.
    if (isAscii(a) && isAscii(b))
        return sameAsciiIgnoringCase(a, b);
    const QString qa = QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()));
    const QString qb = QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size()));
    return qa.compare(qb, Qt::CaseInsensitive) == 0;
}

// Goes from the file to its headers, the PACKAGEINFO resource and the parsed table, and gives up
// at the first step that fails. Only a file that cannot be opened gets the kind FileAccess; the
// later failures are NotAPackage.
Result<PackageUnitList> readPackageUnits(const std::string& path)
{
    auto file = PositionedFile::open(path, WholeFile::MaxSize);
    if (!file) {
        Failure failure = notAPackage(path, file.error());
        failure.kind = ErrorKind::FileAccess;
        return failure;
    }
    const auto image = PeImage::parseHeaders(**file);
    if (!image)
        return notAPackage(path, image.error());
    const auto res = image->findResource(**file, PeImage::RT_RCDATA, "PACKAGEINFO", kMaxPackageInfoBytes);
    if (!res)
        return notAPackage(path, "It has no package information");
    const auto table = parsePackageInfo(*res);
    if (!table)
        return notAPackage(path, table.error());
    // Programs and libraries can carry the same resource, so its presence alone does not make a
    // package.
    if (!(table->flags & PackageFlag::PackageModule))
        return notAPackage(path, "Its package information is that of a program or library");
    PackageUnitList out;
    out.flags = table->flags;
    out.units.reserve(table->contains.size());
    // Names are copied into strings, so the list outlives the resource data and the table.
    for (const PackageUnitEntry& u : table->contains)
        out.units.push_back({std::string(u.name), u.flags});
    return out;
}

// With no conditions neither source is read: the file is not opened, and the verdict is met with
// no matches.
Result<ContentVerdict> checkPackageContent(const std::string& path, std::span<const ContentCondition> conditions)
{
    std::vector<std::vector<ContentMatch>> finds(conditions.size());
    const bool wantsUnits = std::any_of(conditions.begin(), conditions.end(),
                                        [](const ContentCondition& c) { return c.kind == ContentKind::Unit; });
    const bool wantsExports = std::any_of(conditions.begin(), conditions.end(),
                                          [](const ContentCondition& c) { return c.kind != ContentKind::Unit; });
    ContentVerdict verdict;
    if (wantsUnits) {
        const auto units = readPackageUnits(path);
        if (!units)
            return units.failure();
        for (size_t c = 0; c < conditions.size(); ++c) {
            if (conditions[c].kind != ContentKind::Unit)
                continue;
            for (const LoadedUnit& u : units->units)
                if (sameUnitText(u.name, conditions[c].text)) {
                    finds[c].push_back({ContentKind::Unit, u.name});
                    // One unit is enough, so a unit condition yields at most one match, whereas
                    // class and symbol conditions collect all theirs.
                    break;
                }
            if (finds[c].empty())
                return verdict; // the exports need not be read
        }
    }
    if (wantsExports) {
        auto module = PackageImage::open(path);
        if (!module) {
            Failure failure = notAPackage(path, module.error());
            // The kind reported by the module is kept, so an access failure stays distinguishable
            // from a wrong format.
            failure.kind = module.kind();
            return failure;
        }
        module->readExportDirectory();
        std::vector<std::vector<ContentMatch>> fromExports = exportFinds(*module, conditions);
        // Only class and symbol slots are taken over. With a unit condition at 0 and a class
        // condition at 1, fromExports[0] is empty, and moving it would wipe the unit already
        // found.
        for (size_t c = 0; c < conditions.size(); ++c)
            if (conditions[c].kind != ContentKind::Unit)
                finds[c] = std::move(fromExports[c]);
    }
    // The conditions are joined by "and": one without a find leaves the verdict unmet and its
    // match list unfilled.
    for (const std::vector<ContentMatch>& f : finds)
        if (f.empty())
            return verdict;
    verdict.meetsAll = true;
    // Matches follow the order of the conditions, not the order in which they were found.
    for (std::vector<ContentMatch>& f : finds)
        verdict.matches.insert(verdict.matches.end(), std::make_move_iterator(f.begin()),
                               std::make_move_iterator(f.end()));
    return verdict;
}

// Gives for example "unit Classes; class Classes.TList", and an empty text for no matches.
std::string matchesText(std::span<const ContentMatch> matches)
{
    std::string out;
    for (const ContentMatch& m : matches) {
        if (!out.empty())
            out += "; ";
        out += contentKindName(m.kind);
        out += ' ';
        out += m.text;
    }
    return out;
}

} // namespace quillon
