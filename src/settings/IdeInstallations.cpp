/*
 * Finds the Delphi and C++Builder versions in a Wine prefix's registry, reads the package lists,
 * library settings and folders of one of them, and disables, enables or removes a registration.
 * findIdes comes first: the IdeInstallation it fills tells the other functions which keys to open.
 * readIdePackages then yields the registrations that findRegistration picks from and that the
 * writing functions take. Reading falls back to the installation's key when the user has no
 * settings, while writing goes to the user's key alone. Registry contexts move down as keys are
 * opened, so a second key elsewhere needs a second context.
 */
#include "settings/IdeInstallations.h"

#include "package/CompilerVersion.h"
#include "package/LoadedPackage.h"
#include "util/PathText.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <filesystem>
#include <map>

namespace quillon {

namespace {

const QString kSoftware = QStringLiteral("Software");
const QString kRootDir = QStringLiteral("RootDir");

// The vendor and family keys that hold IDE versions.
struct FamilyKey {
    const char* vendor;
    const char* family;
};
// findIdes looks below these keys only. A family added here needs its versions in knownVersion
// too, or its IDEs are listed with a problem and without a product name.
constexpr FamilyKey kFamilies[] = {
    {"Borland", "Delphi"}, {"Borland", "C++Builder"}, {"Borland", "BDS"}, {"CodeGear", "BDS"}, {"Embarcadero", "BDS"},
};

// A version of the table: its package number and, where the compilers'
// table has no product for it, the name after "Delphi " (or the whole
// name, for the .NET products).
struct KnownVersion {
    // 0 where the version has no package number here; the sort in findIdes then uses the major
    // version times ten.
    int number;
    const char* ownName; // nullptr: from the compilers' table
    bool whole = false;  // ownName is the whole product name
};

std::optional<KnownVersion> knownVersion(const QString& vendor, const QString& family, int major, int minor)
{
    // The versions known here all end in ".0", so "7.1" is as unknown as a major version outside
    // the table.
    if (minor != 0)
        return std::nullopt;
    const auto is = [](const QString& a, const char* b) {
        return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
    };
    if (is(family, "Delphi") && is(vendor, "Borland")) {
        if (major == 2)
            return KnownVersion{0, "2"};
        if (major >= 3 && major <= 7)
            return KnownVersion{major * 10, nullptr};
        return std::nullopt;
    }
    if (is(family, "C++Builder") && is(vendor, "Borland")) {
        if (major == 1 || major == 3)
            return KnownVersion{major == 3 ? 35 : 0, major == 3 ? "C++Builder 3" : "C++Builder 1", true};
        if (major >= 4 && major <= 6)
            return KnownVersion{major * 10, nullptr};
        return std::nullopt;
    }
    if (!is(family, "BDS"))
        return std::nullopt;
    if (is(vendor, "Borland")) {
        switch (major) {
        case 1:
            return KnownVersion{0, "C#Builder", true};
        case 2:
            return KnownVersion{0, "Delphi 8", true};
        case 3:
            return KnownVersion{90, nullptr};
        // Versions 4 and 5 share package number 100, so the number alone cannot tell them apart;
        // productName looks at the major version for that.
        case 4:
        case 5:
            return KnownVersion{100, nullptr};
        default:
            return std::nullopt;
        }
    }
    if (is(vendor, "CodeGear")) {
        if (major == 6)
            return KnownVersion{120, nullptr};
        if (major == 7)
            return KnownVersion{140, nullptr};
        return std::nullopt;
    }
    if (is(vendor, "Embarcadero")) {
        // The package number runs ahead of the key's version: 8 gives 150 and 12 gives 190. There
        // is no 13, so from 14 on the distance is one less: 14 gives 200 and 23 gives 290.
        if (major >= 8 && major <= 12)
            return KnownVersion{(major + 7) * 10, nullptr};
        if (major >= 14 && major <= 23)
            return KnownVersion{(major + 6) * 10, nullptr};
        if (major == 37)
            return KnownVersion{370, "13 Florence"};
    }
    return std::nullopt;
}

// The version's name after the product family: "7", "2007", "12 Athens".
QString versionName(const KnownVersion& v, bool delphi2007)
{
    if (v.ownName)
        return QString::fromUtf8(v.ownName);
    ProductMarks marks;
    if (delphi2007)
        marks.peTimeStamp = FixedLinkTimeStamp + 1; // any link time: 2007, not 2006
    const QString text = QString::fromStdString(compilerText(v.number, marks));
    // Drops the first word, the product family, because productName puts its own family in front.
    // A text without a blank is kept whole.
    const qsizetype blank = text.indexOf(u' ');
    return blank < 0 ? text : text.mid(blank + 1);
}

// The personalities must be read before this is called, since they choose the family name of a BDS
// version: Delphi and BCB together give "RAD Studio", BCB alone "C++Builder", and everything else
// "Delphi".
QString productName(const IdeInstallation& ide, const KnownVersion& v)
{
    if (v.whole)
        return QString::fromUtf8(v.ownName);
    const QString name = versionName(v, ide.isBds() && ide.major == 5);
    if (ide.family.compare(u"C++Builder", Qt::CaseInsensitive) == 0)
        return QStringLiteral("C++Builder ") + name;
    if (!ide.isBds() || ide.personalities.isEmpty())
        return QStringLiteral("Delphi ") + name;
    bool delphi = false;
    bool bcb = false;
    for (const QString& p : ide.personalities) {
        delphi = delphi || p.startsWith(u"Delphi", Qt::CaseInsensitive);
        bcb = bcb || p.startsWith(u"BCB", Qt::CaseInsensitive);
    }
    if (delphi && bcb)
        return QStringLiteral("RAD Studio ") + name;
    return (bcb ? QStringLiteral("C++Builder ") : QStringLiteral("Delphi ")) + name;
}

// A string value's text, or why it is none.
Result<QString> textOf(const std::optional<RegistryValue>& value, const QString& what)
{
    // A missing value is no failure but an empty text. A caller that must tell missing from empty
    // has to look at the optional itself, as findIdes does for RootDir.
    if (!value)
        return QString();
    if (value->type == RegType::Sz || value->type == RegType::ExpandSz)
        return value->text();
    // A value without data reads as empty whatever its type; only data of a type that is not text
    // is a failure.
    if (value->data.isEmpty())
        return QString();
    return Failure(ErrorKind::InvalidValue,
                   (what + QStringLiteral(" is not text (registry type %1)").arg(value->type)).toStdString());
}

// A context whose current key is the IDE key below Software (HKCU or the
// HKLM key of the view given); false when it does not exist.
bool openIde(RegistryContext& context, const IdeInstallation& ide)
{
    // Each openKey goes on from the key opened before it, so the context must be a fresh one at
    // the root of its hive.
    for (const QString& step : {kSoftware, ide.vendor, ide.family, ide.version})
        if (!context.openKey(step)) {
            context.closeKey();
            return false;
        }
    return true;
}

// The HKLM views an IDE's installation is looked for in: the 32-bit one
// first in a 64-bit prefix (the installers are 32-bit programs).
std::vector<RegistryView> machineViews(const WinePrefix& prefix)
{
    if (prefix.arch() == WinePrefix::Arch::Win64)
        return {RegistryView::Wow64, RegistryView::Native};
    return {RegistryView::Native};
}

bool parseVersion(const QString& name, int& major, int& minor)
{
    // At most three digits a part keeps toInt far inside the range of int. "7.0" gives 7 and 0; a
    // subkey with another kind of name is no version, and major and minor then keep their values.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})$"));
    const auto m = pattern.match(name);
    if (!m.hasMatch())
        return false;
    major = m.captured(1).toInt();
    minor = m.captured(2).toInt();
    return true;
}

QString sayKey(const QString& hive, const QString& path)
{
    return hive + u'\\' + path;
}

} // namespace

bool IdeInstallation::isDelphi3() const
{
    return family.compare(u"Delphi", Qt::CaseInsensitive) == 0 && version == u"3.0" &&
           vendor.compare(u"Borland", Qt::CaseInsensitive) == 0;
}

// Works in two passes. The first collects the version keys from the user's hive and the machine
// views, one entry for each vendor, family and version; the second opens each entry's keys again
// and fills in its root, personalities, product and problems. The result is sorted at the end.
std::vector<IdeInstallation> findIdes(const WinePrefix& prefix)
{
    HiveReuse reuse;
    std::vector<IdeInstallation> ides;
    // Finds the entry or adds it, so an IDE present in several hives or views is listed once. The
    // reference lasts only until the next push_back into ides, so it must be used at once.
    auto entry = [&](const QString& vendor, const QString& family, const QString& version) -> IdeInstallation& {
        for (IdeInstallation& ide : ides)
            if (ide.vendor.compare(vendor, Qt::CaseInsensitive) == 0 &&
                ide.family.compare(family, Qt::CaseInsensitive) == 0 && ide.version == version)
                return ide;
        IdeInstallation ide;
        ide.vendor = vendor;
        ide.family = family;
        ide.version = version;
        ides.push_back(ide);
        return ides.back();
    };

    // Every version key of every family, in either hive.
    std::vector<std::pair<RegistryRoot, RegistryView>> roots{{RegistryRoot::CurrentUser, RegistryView::Native}};
    for (RegistryView view : machineViews(prefix))
        roots.emplace_back(RegistryRoot::LocalMachine, view);
    for (const auto& [root, view] : roots) {
        for (const FamilyKey& f : kFamilies) {
            // A new context for each family, because the one before has already moved down into
            // its own keys.
            RegistryContext context(prefix, root, view);
            if (!context.openKey(kSoftware) || !context.openKey(QLatin1String(f.vendor)) ||
                !context.openKey(QLatin1String(f.family)))
                continue;
            for (const QString& version : context.subkeyNames()) {
                int major = 0;
                int minor = 0;
                if (parseVersion(version, major, minor))
                    entry(QLatin1String(f.vendor), QLatin1String(f.family), version).major = major;
            }
        }
    }

    for (IdeInstallation& ide : ides) {
        RegistryContext user(prefix, RegistryRoot::CurrentUser);
        ide.userSettings = openIde(user, ide);
        // The installation: the first view whose key exists, the one with
        // RootDir preferred.
        std::optional<RegistryContext> machine;
        for (RegistryView view : machineViews(prefix)) {
            RegistryContext context(prefix, RegistryRoot::LocalMachine, view);
            if (!openIde(context, ide))
                continue;
            const bool hasRoot = context.queryValue(kRootDir).has_value();
            // The first key found is kept, and a later one replaces it only if it has RootDir.
            // With a Wow64 key that lacks RootDir and a Native key that has it, the Native one
            // wins; with RootDir in neither, the Wow64 one stays.
            if (!machine || hasRoot) {
                // Kept beyond this function: readIdePackages walks this path when the user has no
                // settings.
                ide.machineKeyPath = context.keyPath();
                machine.emplace(std::move(context));
            }
            if (hasRoot)
                break;
        }
        if (machine) {
            const auto root = machine->queryValue(kRootDir);
            auto text = textOf(root, QStringLiteral("RootDir of ") +
                                         sayKey(QStringLiteral("HKEY_LOCAL_MACHINE"), ide.machineKeyPath));
            // textOf also succeeds for a missing RootDir, so root itself is tested before the IDE
            // counts as installed. A RootDir that is not text leaves installed as it was and adds
            // a problem.
            if (!text)
                ide.problems.push_back(text.error());
            else if (root) {
                ide.installed = true;
                ide.root = *text;
            }
        }
        // This fills in the root alone; installed depends on the machine key and is not touched.
        if (ide.root.isEmpty() && ide.userSettings) {
            // Some IDEs keep their root in the user's key too.
            if (auto text = textOf(user.queryValue(kRootDir), QStringLiteral("RootDir")); text)
                ide.root = *text;
        }
        // The personalities, from the installation, else the user's key.
        for (RegistryContext* context : {machine ? &*machine : nullptr, ide.userSettings ? &user : nullptr}) {
            // The installation comes first in the list, so the user's names are read only when it
            // gave none.
            if (!context || !ide.personalities.isEmpty())
                continue;
            // This moves the context below the IDE's key. Anything read from that key itself, such
            // as RootDir, has to be read before this point.
            if (context->openKey(QStringLiteral("Personalities")))
                ide.personalities = inRegistryOrder(context->valueNames());
        }

        int major = 0;
        int minor = 0;
        parseVersion(ide.version, major, minor);
        const auto known = knownVersion(ide.vendor, ide.family, major, minor);
        if (!known) {
            // An unknown version stays in the list, with its product name empty; the sort and
            // findIde both go by that.
            ide.problems.push_back(ide.key().toStdString() +
                                   " is not the key of a Delphi or C++Builder version this program knows");
        } else {
            ide.packageNumber = known->number;
            ide.product = productName(ide, *known);
        }
        if (!ide.root.isEmpty()) {
            WinePathMapper mapper(prefix);
            ide.rootPath = mapper.unixPath(ide.root);
            if (!ide.rootPath)
                ide.problems.push_back("RootDir " + ide.root.toStdString() + " is no path in the Wine prefix");
        }
    }

    // Orders by Delphi 3 first, then known before unknown, then by package number, BDS families
    // after the others, major version and key. Each test returns only when the two sides differ,
    // which keeps the order strict, as the sort requires.
    std::stable_sort(ides.begin(), ides.end(), [](const IdeInstallation& a, const IdeInstallation& b) {
        if (a.isDelphi3() != b.isDelphi3())
            return a.isDelphi3();
        // Keys of no known version last.
        if (a.product.isEmpty() != b.product.isEmpty())
            return b.product.isEmpty();
        // An IDE without a package number is placed by its version: C++Builder 1 counts as 10.
        // C++Builder 3 has number 35 and so falls between 30 and 40.
        const int na = a.packageNumber ? a.packageNumber : a.major * 10;
        const int nb = b.packageNumber ? b.packageNumber : b.major * 10;
        if (na != nb)
            return na < nb;
        if (a.isBds() != b.isBds())
            return !a.isBds();
        // Decides between BDS 4.0 and 5.0, which both have package number 100.
        if (a.major != b.major)
            return a.major < b.major;
        return a.key().compare(b.key(), Qt::CaseInsensitive) < 0;
    });
    return ides;
}

Result<IdeInstallation> findIde(const std::vector<IdeInstallation>& ides, const QString& text)
{
    // Slashes are taken as backslashes, so "Borland/Delphi/7.0" can be typed without quoting and
    // still fits the key.
    const QString wanted = text.trimmed().replace(u'/', u'\\');
    std::vector<const IdeInstallation*> fits;
    // The three ways to name an IDE are joined by "or", so one IDE is added at most once and two
    // hits mean two IDEs. The empty product of an unknown version is left out, as an empty text
    // would match it.
    for (const IdeInstallation& ide : ides)
        if (wanted.compare(ide.key(), Qt::CaseInsensitive) == 0 ||
            wanted.compare(ide.tail(), Qt::CaseInsensitive) == 0 ||
            (!ide.product.isEmpty() && wanted.compare(ide.product, Qt::CaseInsensitive) == 0))
            fits.push_back(&ide);
    if (fits.size() == 1)
        return *fits.front();
    QStringList names;
    for (const IdeInstallation* ide : fits)
        names << ide->tail() + QStringLiteral(" (") + ide->displayName() + u')';
    if (fits.size() > 1)
        return Failure(ErrorKind::InvalidValue,
                       ("More than one IDE is called " + text + ": " + names.join(QStringLiteral(", "))).toStdString());
    // Reached only when nothing fitted, so names is still empty here and now collects every IDE
    // for the message.
    for (const IdeInstallation& ide : ides)
        names << ide.tail() + QStringLiteral(" (") + ide.displayName() + u')';
    if (names.isEmpty())
        return Failure(ErrorKind::NotFound, "No Delphi or C++Builder IDE is in the Wine prefix");
    return Failure(
        ErrorKind::NotFound,
        ("No IDE " + text + " in the Wine prefix; there are " + names.join(QStringLiteral(", "))).toStdString());
}

QString ideListName(IdeList list)
{
    // These texts are more than labels: readIdePackages, enableIdePackage and removeIdePackage
    // open the registry subkeys by them, so they must stay exactly as the IDE writes them.
    switch (list) {
    case IdeList::KnownIde:
        return QStringLiteral("Known IDE Packages");
    case IdeList::Known:
        return QStringLiteral("Known Packages");
    case IdeList::Experts:
        return QStringLiteral("Experts");
    case IdeList::KnownIdeX64:
        return QStringLiteral("Known IDE Packages x64");
    case IdeList::KnownX64:
        return QStringLiteral("Known Packages x64");
    case IdeList::ExpertsX64:
        return QStringLiteral("Experts x64");
    }
    return {};
}

bool isX64List(IdeList list)
{
    return list == IdeList::KnownIdeX64 || list == IdeList::KnownX64 || list == IdeList::ExpertsX64;
}

QString disabledListOf(IdeList list)
{
    // The empty result means that the list has no disabled list, and callers test for that. The
    // Known IDE Packages and Known Packages lists of one platform share a disabled list.
    if (list == IdeList::Experts || list == IdeList::ExpertsX64)
        return {};
    return isX64List(list) ? QStringLiteral("Disabled Packages x64") : QStringLiteral("Disabled Packages");
}

QString IdeRegistration::fileName() const
{
    // lastIndexOf gives -1 for a separator that does not occur, so the larger position is the last
    // separator of either kind, and -1 means that the whole text is the name.
    const qsizetype cut = std::max(file.lastIndexOf(u'\\'), file.lastIndexOf(u'/'));
    return cut < 0 ? file : file.mid(cut + 1);
}

namespace {

// The macros of an IDE, upper case name -> text, the user's own last.
struct Macros {
    // The names must be stored in upper case, because resolve looks them up that way. Inserting a
    // name again replaces its text, which is how the user's own values win.
    QHash<QString, QString> values;

    // Replaces $(NAME) round by round until nothing changes. The pattern allows no "$" or
    // parenthesis inside a name, so in "$(A$(B))" the inner macro goes first: with B as "X" the
    // next round sees "$(AX)". A macro that holds itself stops after eight rounds with a macro
    // still in the text.
    QString resolve(QString text, const QString& platform) const
    {
        static const QRegularExpression macro(QStringLiteral("\\$\\(([^()$]*)\\)"));
        // A macro's text may hold macros; a few rounds settle every chain
        // that does not loop.
        for (int round = 0; round < 8 && text.contains(QStringLiteral("$(")); ++round) {
            QString out;
            qsizetype at = 0;
            bool changed = false;
            auto it = macro.globalMatch(text);
            while (it.hasNext()) {
                const auto m = it.next();
                out += QStringView(text).mid(at, m.capturedStart() - at);
                const QString name = m.captured(1).toUpper();
                // Tested before the table, so the caller's platform applies even if the user has
                // defined a variable of that name.
                if (name == u"PLATFORM") {
                    out += platform;
                    changed = true;
                } else if (const auto v = values.constFind(name); v != values.cend()) {
                    out += *v;
                    changed = true;
                } else {
                    // An unknown macro stays as written and does not count as a change, so a text
                    // holding only unknown macros ends after this round.
                    out += m.captured(0);
                }
                at = m.capturedEnd();
            }
            out += QStringView(text).mid(at);
            text = out;
            if (!changed)
                break;
        }
        return text;
    }
};

// Gives an empty text when a key or the value is missing or the value is not text; macrosOf then
// puts in a usual Wine folder instead.
QString shellFolder(const WinePrefix& prefix, RegistryRoot root, const QString& name)
{
    RegistryContext context(prefix, root);
    for (const char* step : {"Software", "Microsoft", "Windows", "CurrentVersion", "Explorer", "Shell Folders"})
        if (!context.openKey(QLatin1String(step)))
            return {};
    const auto text = textOf(context.queryValue(name), name);
    return text ? *text : QString();
}

QString withoutTrailingSeparator(QString path)
{
    // The size limit keeps the backslash of a drive's root: "C:\Dev\" becomes "C:\Dev", but "C:\"
    // stays, since "C:" alone would mean the current folder of that drive.
    while (path.endsWith(u'\\') && path.size() > 3)
        path.chop(1);
    return path;
}

// Fills the table in order of rising precedence: the names derived from the root, the document
// folders of a BDS version, then the user's environment variables.
Macros macrosOf(const WinePrefix& prefix, const IdeInstallation& ide)
{
    Macros m;
    const QString root = withoutTrailingSeparator(ide.root);
    // All three names get the root whatever the family is, and it carries no trailing backslash
    // because the paths that use the macros supply their own.
    m.values.insert(QStringLiteral("DELPHI"), root);
    m.values.insert(QStringLiteral("BCB"), root);
    m.values.insert(QStringLiteral("BDS"), root);
    m.values.insert(QStringLiteral("BDSBIN"), root + QStringLiteral("\\bin"));
    m.values.insert(QStringLiteral("BDSLIB"), root + QStringLiteral("\\lib"));
    if (ide.isBds()) {
        QString common = shellFolder(prefix, RegistryRoot::LocalMachine, QStringLiteral("Common Documents"));
        if (common.isEmpty())
            common = QStringLiteral("C:\\users\\Public\\Documents");
        QString personal = shellFolder(prefix, RegistryRoot::CurrentUser, QStringLiteral("Personal"));
        if (personal.isEmpty()) {
            const QString user = qEnvironmentVariable("USER", QStringLiteral("user"));
            personal = QStringLiteral("C:\\users\\") + user + QStringLiteral("\\Documents");
        }
        // The folder's name changes with version 14: 23.0 gives "\Embarcadero\Studio\23.0" behind
        // the documents folder, and 12.0 gives "\RAD Studio\12.0".
        const bool studio = ide.major >= 14;
        const QString own =
            (studio ? QStringLiteral("\\Embarcadero\\Studio\\") : QStringLiteral("\\RAD Studio\\")) + ide.version;
        m.values.insert(QStringLiteral("BDSCOMMONDIR"), withoutTrailingSeparator(common) + own);
        // Up to version 5 the user's folder has a fixed name without the version; later ones end
        // like the common folder.
        m.values.insert(QStringLiteral("BDSUSERDIR"),
                        withoutTrailingSeparator(personal) +
                            (ide.major <= 5 ? QStringLiteral("\\Borland Studio Projects") : own));
    }
    // The user's own, which win.
    RegistryContext user(prefix, RegistryRoot::CurrentUser);
    if (openIde(user, ide) && user.openKey(QStringLiteral("Environment Variables")))
        for (const QString& name : user.valueNames())
            if (const auto text = textOf(user.queryValue(name), name); text)
                m.values.insert(name.toUpper(), *text);
    return m;
}

struct ListSource {
    IdeList list;
    bool reversed; // experts: name = description, data = path
};

} // namespace

QString resolveIdeMacros(const WinePrefix& prefix, const IdeInstallation& ide, const QString& text,
                         const QString& platform)
{
    // The macros are read from the registry anew on each call; readIdePackages builds them once
    // for all its texts.
    return macrosOf(prefix, ide).resolve(text, platform);
}

// The parts build on each other: the macros come first because every path needs them, then the
// lists, then the library settings, and last the folders, which take the package output folders
// from the library settings just read. A value that cannot be read adds a problem and does not
// stop the rest.
IdePackages readIdePackages(const WinePrefix& prefix, const IdeInstallation& ide)
{
    HiveReuse reuse;
    IdePackages out;
    // Without settings of the user, the lists shown are the installation's defaults, and the
    // functions that write will refuse, because they need the user's key.
    out.defaults = !ide.userSettings;
    const Macros macros = macrosOf(prefix, ide);
    WinePathMapper mapper(prefix);

    // The key the lists are read from: the user's, else the installation's.
    auto openSettings = [&](RegistryContext& context) {
        if (!out.defaults)
            return openIde(context, ide);
        for (const QString& step : ide.machineKeyPath.split(u'\\', Qt::SkipEmptyParts))
            if (!context.openKey(step)) {
                context.closeKey();
                return false;
            }
        // An empty path opens no key at all in the loop above, so it has to count as failure;
        // otherwise the lists would be looked for at the root of the hive.
        return !ide.machineKeyPath.isEmpty();
    };
    const RegistryRoot root = out.defaults ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
    const QString hiveName = out.defaults ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");

    // A list's values, in Wine's order: name -> text.
    auto readList = [&](const QString& subkey) {
        // A key that does not exist gives an empty list without a problem, since an IDE need not
        // have every list.
        std::vector<std::pair<QString, QString>> values;
        RegistryContext context(prefix, root);
        if (!openSettings(context))
            return values;
        const QString at = context.keyPath() + u'\\' + subkey;
        if (!context.openKey(subkey))
            return values;
        for (const QString& name : inRegistryOrder(context.valueNames())) {
            auto text = textOf(context.queryValue(name),
                               QStringLiteral("The value \"") + name + QStringLiteral("\" of ") + sayKey(hiveName, at));
            if (!text) {
                out.problems.push_back(text.error());
                // The name is kept with an empty text, so a package with an unreadable value is
                // still listed, and an unreadable value in a disabled list still disables.
                values.emplace_back(name, QString());
            } else {
                values.emplace_back(name, *text);
            }
        }
        return values;
    };

    // This order is also the order of the registrations in the result.
    std::vector<ListSource> sources;
    if (ide.isBds())
        sources.push_back({IdeList::KnownIde, false});
    sources.push_back({IdeList::Known, false});
    sources.push_back({IdeList::Experts, true});
    if (ide.hasX64Lists()) {
        sources.push_back({IdeList::KnownIdeX64, false});
        sources.push_back({IdeList::KnownX64, false});
        sources.push_back({IdeList::ExpertsX64, true});
    }
    QHash<QString, QSet<QString>> disabledSets;
    for (const ListSource& source : sources) {
        const QString disabledList = disabledListOf(source.list);
        // Each disabled list is read once although two lists share it, so that a bad value in it
        // is reported only once.
        if (!disabledList.isEmpty() && !disabledSets.contains(disabledList)) {
            QSet<QString> set;
            // Only the names matter, whatever text they carry. They are case-folded because
            // registry value names ignore case; the lookup below folds its name the same way.
            for (const auto& [name, text] : readList(disabledList))
                set.insert(name.toCaseFolded());
            disabledSets.insert(disabledList, set);
        }
        const QString platform = isX64List(source.list) ? QStringLiteral("Win64") : QStringLiteral("Win32");
        for (const auto& [name, text] : readList(ideListName(source.list))) {
            IdeRegistration r;
            r.list = source.list;
            // The registry's value name is kept even for experts, where it is the description,
            // because disabling, enabling and removing address the value by it.
            r.name = name;
            r.stored = source.reversed ? text : name;
            r.description = source.reversed ? name : text;
            r.file = macros.resolve(r.stored, platform);
            if (!r.file.isEmpty())
                r.path = mapper.unixPath(r.file);
            // The disabled list is looked at first, so a package that is in it and also has an
            // underscore is reported under DisabledPackages. enableIdePackage clears both marks.
            if (!disabledList.isEmpty() && disabledSets.value(disabledList).contains(name.toCaseFolded()))
                r.disabledBy = DisabledBy::DisabledPackages;
            else if (ide.underscoreRule() && !source.reversed && r.description.startsWith(u'_'))
                r.disabledBy = DisabledBy::Underscore;
            out.registrations.push_back(std::move(r));
        }
    }

    // The library settings.
    static const char* const kDelphi3Library[] = {"SearchPath", "PackageDLLOutputDir", "PackageDCPOutputDir"};
    static const char* const kLibrary[] = {"Search Path", "Package DPL Output", "Package DCP Output", "Browsing Path"};
    auto readLibrary = [&](const QString& platform) {
        IdeLibrary lib;
        lib.platform = platform;
        RegistryContext context(prefix, root);
        if (!openSettings(context) || !context.openKey(QStringLiteral("Library")))
            return lib;
        // With an empty platform the values are read from the Library key itself, as versions
        // without platform subkeys keep them.
        if (!platform.isEmpty() && !context.openKey(platform))
            return lib;
        const QString at = context.keyPath();
        auto add = [&](const char* name) {
            const QString n = QLatin1String(name);
            const auto value = context.queryValue(n);
            // A setting that is absent is left out rather than stored empty; this is also what
            // lets the single library below be skipped when it has no values.
            if (!value)
                return;
            auto text =
                textOf(value, QStringLiteral("The value \"") + n + QStringLiteral("\" of ") + sayKey(hiveName, at));
            if (!text)
                out.problems.push_back(text.error());
            else
                lib.values.emplace_back(n, *text);
        };
        if (ide.isDelphi3())
            for (const char* name : kDelphi3Library)
                add(name);
        else
            for (const char* name : kLibrary)
                add(name);
        return lib;
    };
    if (ide.libraryPerPlatform()) {
        RegistryContext context(prefix, root);
        QStringList platforms;
        // The platforms are whatever subkeys the Library key has, not a fixed list.
        if (openSettings(context) && context.openKey(QStringLiteral("Library")))
            platforms = inRegistryOrder(context.subkeyNames());
        for (const QString& platform : platforms)
            out.library.push_back(readLibrary(platform));
    } else {
        IdeLibrary lib = readLibrary(QString());
        if (!lib.values.empty())
            out.library.push_back(std::move(lib));
    }

    // Where the loader looks after the package's own folder.
    QStringList path;
    {
        // This is read from the user's hive even when the lists come from the installation;
        // without user settings the path stays empty.
        RegistryContext user(prefix, RegistryRoot::CurrentUser);
        if (openIde(user, ide) && user.openKey(QStringLiteral("Environment Variables")))
            if (const auto text = textOf(user.queryValue(QStringLiteral("PATH")), QStringLiteral("PATH")); text)
                path = text->split(u';', Qt::SkipEmptyParts);
    }
    // Builds one search list for a platform: with ideOwn the IDE's bin folder and then the package
    // output folders, otherwise the folders of PATH. The two stay apart so that the caller can
    // tell them from each other.
    auto folders = [&](bool x64, bool ideOwn) {
        std::vector<std::string> list;
        const QString platform = x64 ? QStringLiteral("Win64") : QStringLiteral("Win32");
        auto add = [&](const QString& windowsFolder) {
            const QString resolved = macros.resolve(windowsFolder.trimmed(), platform);
            if (resolved.isEmpty())
                return;
            const auto unix = mapper.unixPath(resolved);
            // The order is the search order, so a repeated folder keeps its first place. A folder
            // that has no Unix path is left out.
            if (unix && std::find(list.begin(), list.end(), *unix) == list.end())
                list.push_back(*unix);
        };
        if (!ideOwn) {
            for (const QString& folder : path)
                add(folder);
            return list;
        }
        if (!ide.root.isEmpty())
            add(withoutTrailingSeparator(ide.root) + (x64 ? QStringLiteral("\\bin64") : QStringLiteral("\\bin")));
        const QString outputName =
            ide.isDelphi3() ? QStringLiteral("PackageDLLOutputDir") : QStringLiteral("Package DPL Output");
        for (const IdeLibrary& lib : out.library) {
            // An IDE with one library for everything has an empty platform there, so the platform
            // is compared only where the libraries are kept per platform.
            if (ide.libraryPerPlatform() && lib.platform.compare(platform, Qt::CaseInsensitive) != 0)
                continue;
            for (const auto& [name, text] : lib.values)
                if (name == outputName)
                    add(text);
        }
        return list;
    };
    // The folders are worked out only now because they read out.library, which must be complete.
    out.ideFolders32 = folders(false, true);
    out.pathFolders32 = folders(false, false);
    if (ide.hasX64Lists()) {
        out.ideFolders64 = folders(true, true);
        out.pathFolders64 = folders(true, false);
    }
    return out;
}

IdePackageFacts readIdePackageFacts(const IdeRegistration& registration)
{
    IdePackageFacts facts;
    std::error_code ec;
    // The form with an error code makes a lookup that fails, such as in a folder without access,
    // count as not found instead of throwing.
    if (!registration.path || !std::filesystem::is_regular_file(*registration.path, ec))
        return facts;
    facts.found = true;
    // For experts only the file's presence is told; they are not opened as packages.
    if (registration.list == IdeList::Experts || registration.list == IdeList::ExpertsX64)
        return facts;
    const LoadedPackage::Attempt loaded = LoadedPackage::attempt(*registration.path);
    // A package that did not load as a whole may still have its information table, which is all
    // that is needed here.
    const std::shared_ptr<const LoadedPackage>& package = loaded.package ? loaded.package : loaded.partial;
    if (!package || !package->hasPackageInfo())
        return facts;
    if (package->compiler())
        facts.compiler = package->compiler()->text;
    const uint32_t flags = package->flags();
    // Design-only is tested first, so it wins if both flags are set; with neither flag the package
    // serves for both.
    facts.usage = (flags & PackageFlag::DesignOnly) ? "design" : (flags & PackageFlag::RunOnly) ? "run-time" : "both";
    return facts;
}

// Looks for the text among value names and stored paths, and separately among bare file names.
// File names count only when there is no exact hit, so a full name can settle what the file name
// leaves open, for example one file registered from two folders.
Result<IdeRegistration> findRegistration(const IdePackages& packages, const QString& package)
{
    std::vector<const IdeRegistration*> exact;
    std::vector<const IdeRegistration*> byFile;
    for (const IdeRegistration& r : packages.registrations) {
        if (r.name.compare(package, Qt::CaseInsensitive) == 0 || r.stored.compare(package, Qt::CaseInsensitive) == 0)
            exact.push_back(&r);
        else if (r.fileName().compare(package, Qt::CaseInsensitive) == 0)
            byFile.push_back(&r);
    }
    const auto& fits = exact.empty() ? byFile : exact;
    if (fits.size() == 1)
        return *fits.front();
    if (fits.empty())
        return Failure(ErrorKind::NotFound, ("No registration " + package + " in the IDE's lists").toStdString());
    QStringList names;
    for (const IdeRegistration* r : fits)
        names << ideListName(r->list) + QStringLiteral(": ") + r->name;
    // More than one hit is refused rather than the first taken, because the result may go on to a
    // function that changes the registry. The message names each hit with its list.
    return Failure(
        ErrorKind::InvalidValue,
        ("More than one registration fits " + package + ": " + names.join(QStringLiteral("; "))).toStdString());
}

namespace {

// Opens the user's key for the functions that write, and never creates it: an IDE that has not
// been started has no settings to change.
Result<RegistryContext> userKey(const WinePrefix& prefix, const IdeInstallation& ide)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIde(context, ide)) {
        // A hive that could not be read also makes openIde fail. It is told apart here so that the
        // advice to start the IDE is given only when the key is really absent.
        if (!context.hiveProblem().empty())
            return Failure(ErrorKind::FileAccess, context.hiveProblem());
        return Failure(ErrorKind::NotFound, (ide.displayName() +
                                             QStringLiteral(" has no user settings in the Wine prefix yet "
                                                            "(HKEY_CURRENT_USER\\Software\\") +
                                             ide.key() + QStringLiteral("); start it once first"))
                                                .toStdString());
    }
    return context;
}

// Puts what was attempted in front and moves the reason into cause, keeping the kind and the file
// of the first failure so that callers can still act on them.
Failure refused(const char* what, const IdeRegistration& r, const Failure& why)
{
    Failure f(why.kind, std::string("Cannot ") + what + " " + r.name.toStdString());
    f.cause = why.what;
    f.file = why.file;
    return f;
}

} // namespace

// Adds the package's name to the disabled list and leaves its registration as it is, so that
// enableIdePackage can undo this by deleting that one value.
Status disableIdePackage(const WinePrefix& prefix, const IdeInstallation& ide, const IdeRegistration& registration)
{
    const QString list = disabledListOf(registration.list);
    if (list.isEmpty())
        return refused("disable", registration,
                       Failure(ErrorKind::InvalidValue, "An expert has no disabled list; remove it instead"));
    auto context = userKey(prefix, ide);
    if (!context)
        return refused("disable", registration, context.failure());
    const Status written = context->setSubkeyStringValue(list, registration.name, registration.description);
    if (!written)
        return refused("disable", registration, written.failure());
    return {};
}

Status enableIdePackage(const WinePrefix& prefix, const IdeInstallation& ide, const IdeRegistration& registration)
{
    const QString list = disabledListOf(registration.list);
    // An expert cannot be disabled through a list, so there is nothing to undo and this succeeds,
    // while disableIdePackage refuses the same registration.
    if (list.isEmpty())
        return {};
    auto context = userKey(prefix, ide);
    if (!context)
        return refused("enable", registration, context.failure());
    // When the user has no disabled list the package is not in it, so a key that does not open is
    // no failure.
    if (context->openKey(list)) {
        if (const Status s = context->deleteValue(registration.name); !s)
            return refused("enable", registration, s.failure());
    }
    // The underscore is a second mark, independent of the list, and is cleared by writing the
    // description back without its first character: "_My tools" becomes "My tools".
    if (ide.underscoreRule() && registration.description.startsWith(u'_')) {
        // A new context is needed because the first one now stands inside the disabled list.
        RegistryContext known(prefix, RegistryRoot::CurrentUser);
        if (openIde(known, ide) && known.openKey(ideListName(registration.list))) {
            if (const Status s = known.setStringValue(registration.name, registration.description.mid(1)); !s)
                return refused("enable", registration, s.failure());
        }
    }
    return {};
}

Status removeIdePackage(const WinePrefix& prefix, const IdeInstallation& ide, const IdeRegistration& registration)
{
    auto context = userKey(prefix, ide);
    if (!context)
        return refused("remove", registration, context.failure());
    // Only the user's own list is changed. A registration read from the installation's defaults
    // has no value there, and this is where it is refused.
    if (!context->openKey(ideListName(registration.list)))
        return refused("remove", registration,
                       Failure(ErrorKind::NotFound, ("The user's settings have no " + ideListName(registration.list) +
                                                     " (the registration is one of the installation's defaults)")
                                                        .toStdString()));
    // The registration goes first: if that fails, the disabled mark is still in place and the
    // package does not come back enabled.
    if (const Status s = context->deleteValue(registration.name); !s)
        return refused("remove", registration, s.failure());
    const QString list = disabledListOf(registration.list);
    if (!list.isEmpty()) {
        RegistryContext disabled(prefix, RegistryRoot::CurrentUser);
        // The mark is optional, so its presence is checked before deleting. Left behind, it would
        // disable the package again if it were registered later under the same name.
        if (openIde(disabled, ide) && disabled.openKey(list) && disabled.queryValue(registration.name))
            if (const Status s = disabled.deleteValue(registration.name); !s)
                return refused("remove", registration, s.failure());
    }
    return {};
}

} // namespace quillon
