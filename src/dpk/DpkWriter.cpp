#include "dpk/DpkWriter.h"

#include "dpk/PackageSourceNames.h"

#include "package/ExportNames.h"
#include "package/LoadedPackage.h"
#include "package/PackageInfo.h"
#include "package/SortedTextList.h"
#include "platform/FileFacts.h"
#include "platform/WinePrefix.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/LocaleText.h"
#include "util/PathText.h"
#include "util/SafeFile.h"
#include "util/StringText.h"
#include "util/TimeText.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace quillon {

namespace {

constexpr std::string_view LineEnd = "\r\n";

// The directives every generated source carries, in this order.
constexpr const char* DirectiveBlock[] = {
    "{$ALIGN ON}",          "{$ASSERTIONS OFF}",     "{$BOOLEVAL OFF}",      "{$DEBUGINFO OFF}",
    "{$EXTENDEDSYNTAX ON}", "{$IMPORTEDDATA ON}",    "{$IOCHECKS OFF}",      "{$LOCALSYMBOLS OFF}",
    "{$LONGSTRINGS ON}",    "{$OPENSTRINGS ON}",     "{$OPTIMIZATION ON}",   "{$OVERFLOWCHECKS OFF}",
    "{$RANGECHECKS OFF}",   "{$REFERENCEINFO OFF}",  "{$SAFEDIVIDE OFF}",    "{$STACKFRAMES OFF}",
    "{$TYPEDADDRESS OFF}",  "{$VARSTRINGCHECKS ON}", "{$WRITEABLECONST ON}", "{$MINENUMSIZE 1}",
};

void line(std::string& text, std::string_view content = {})
{
    text.append(content);
    text.append(LineEnd);
}

// File and package names come as the file system spells them (UTF-8); the
// text is in the ANSI code page.
std::string ansiFromUtf8(std::string_view utf8)
{
    return toAnsi(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

// A UTF-8 text (a file name) in the text's encoding.
std::string textFromUtf8(std::string_view utf8, DpkText encoding)
{
    return encoding == DpkText::Utf8 ? std::string(utf8) : ansiFromUtf8(utf8);
}

std::string textFrom(const QString& s, DpkText encoding)
{
    if (encoding == DpkText::Utf8) {
        const QByteArray utf8 = s.toUtf8();
        return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
    }
    return toAnsi(s);
}

// Eight hex digits, or sixteen for an image base above 4 GiB (64-bit
// packages).
std::string imageBaseHex(uint64_t value)
{
    return hexText(value, value > 0xFFFFFFFFu ? 16 : 8);
}

// "package NAME;", an empty line. The name is in the text's code page.
void packageLine(std::string& text, const std::string& packageName)
{
    line(text, "package " + packageName + ";");
    line(text);
}

// The directive block, then the image base and an empty line.
void directivesAndImageBase(std::string& text, uint64_t imageBase)
{
    for (const char* d : DirectiveBlock)
        line(text, d);
    line(text, "{$IMAGEBASE $" + imageBaseHex(imageBase) + "}");
    line(text);
}

void buildLine(std::string& text, bool implicitBuild)
{
    line(text, implicitBuild ? "{$IMPLICITBUILD ON}" : "{$IMPLICITBUILD OFF}");
}

// An empty line, the keyword, then " name," for every entry but the last and
// " name;" for the last. Names is any list of names in order: the window's
// lists or those read from a compiled package.
template <class Names>
void nameList(std::string& text, std::string_view keyword, const Names& names)
{
    line(text);
    line(text, keyword);
    size_t left = names.size();
    for (const auto& name : names) {
        text += ' ';
        text += name;
        text += --left ? ',' : ';';
        text.append(LineEnd);
    }
}

// A package that requires nothing has no requires clause: the keyword
// without a name is not valid Pascal.
template <class Required, class Contained>
void listsAndEnd(std::string& text, const Required& required, const Contained& contained)
{
    if (!required.empty())
        nameList(text, "requires", required);
    nameList(text, "contains", contained);
    line(text);
    line(text, "end.");
}

} // namespace

QString dpkDateFormat(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat);
}

QString dpkTimeFormat(const QLocale& locale)
{
    return longTimeFormat(locale);
}

std::string buildDpkHeaderAt(const std::string& sourceFileName, const QDate& date, const QTime& time,
                             const QLocale& locale, DpkText encoding)
{
    std::string text;
    if (encoding == DpkText::Utf8)
        text = Utf8ByteOrderMark;
    line(text, DpkHeaderTitle);
    line(text, DpkHeaderCredit);
    line(text, "// ");
    line(text, "// Source File : " + textFromUtf8(sourceFileName, encoding));
    line(text, "//        Date : " + textFrom(locale.toString(date, dpkDateFormat(locale)), encoding));
    line(text, "//        Time : " + textFrom(locale.toString(time, dpkTimeFormat(locale)), encoding));
    line(text);
    return text;
}

std::string buildDpkHeader(const std::string& sourceFileName, DpkText encoding)
{
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    return buildDpkHeaderAt(sourceFileName, date, time, QLocale::system(), encoding);
}

std::string buildDpkFromPackage(const DplSourceInputs& in)
{
    std::string text = buildDpkHeader(in.sourceFileName, in.encoding);
    packageLine(text,
                in.packageName.empty() ? textFromUtf8(baseFileName(in.sourceFileName), in.encoding) : in.packageName);
    directivesAndImageBase(text, in.baseAddress);
    if (!in.description.empty())
        line(text, "{$DESCRIPTION '" + escapeQuotes(in.description) + "' }");
    if (!in.libSuffix.empty())
        line(text, "{$LIBSUFFIX '" + escapeQuotes(in.libSuffix) + "'}");
    if (in.designOnly)
        line(text, "{$DESIGNONLY}");
    if (in.runOnly)
        line(text, "{$RUNONLY}");
    buildLine(text, !in.neverBuild);
    listsAndEnd(text, in.requiredPackages, in.containedUnits);
    return text;
}

DplSourceInputs dplSourceInputs(const LoadedPackage& package, const OwnNameLookup& lookup)
{
    DplSourceInputs in;
    in.sourceFileName = package.fileName();
    in.encoding = package.nameEncoding() == NameEncoding::Utf8 ? DpkText::Utf8 : DpkText::Ansi;
    // An ANSI text holds the ANSI bytes, a UTF-8 text every character.
    in.description = in.encoding == DpkText::Utf8 ? package.descriptionText() : package.description();

    std::string mainUnit;
    for (const LoadedUnit& u : package.containedUnits())
        if (hasFlag(u.flagSet(), UnitFlag::Main)) {
            mainUnit = u.name;
            break;
        }
    // The base name in the text's encoding, to compare with the table's names.
    const std::string base = textFromUtf8(baseFileName(package.fileName()), in.encoding);
    PackageLineName name = packageLineName(base, package.ownName(), mainUnit);
    in.packageName = std::move(name.name);
    in.libSuffix = std::move(name.libSuffix);

    // Required vendor packages that are not found lose their library
    // suffix: the compiler's version number, which they all carry, else
    // the package's own suffix.
    std::string suffix = in.libSuffix;
    if (package.compiler() && package.compiler()->number >= 40)
        suffix = std::to_string(package.compiler()->number);
    for (const std::string& required : package.requiredPackages())
        in.requiredPackages.push_back(requiredPackageName(required, suffix, lookup));
    // The units as the Classes page's unit list holds them.
    for (NameItem& u : listPureUnits(containedUnitsOf(package)).items)
        in.containedUnits.push_back(std::move(u.name));
    const uint32_t flags = package.flags();
    in.designOnly = flags & PackageFlag::DesignOnly;
    in.runOnly = flags & PackageFlag::RunOnly;
    in.neverBuild = flags & PackageFlag::NeverBuild;
    // Where the module counts as loaded: its image base, whichever steps
    // of the load were done.
    in.baseAddress = package.module().image().imageBase();
    return in;
}

OwnNameLookup requiredPackageLookup(const LoadedPackage& package, const WinePrefix& prefix)
{
    std::vector<std::string> folders{std::string(extractFilePath(package.fullPath()))};
    if (auto system = prefix.systemFolderFor(package.platform()))
        folders.push_back(*system + "/");
    return [folders = std::move(folders)](std::string_view fileName) -> std::optional<std::string> {
        const QString name = QString::fromUtf8(fileName.data(), static_cast<qsizetype>(fileName.size()));
        for (const std::string& folder : folders) {
            const auto entry = findFolderEntry(folder.empty() ? std::string(".") : folder, name);
            if (!entry)
                continue;
            const std::string path = (folder.empty() ? std::string() : folder) + *entry;
            if (!isRegularFile(path))
                continue;
            // The found package's own name, as its table gives it; a file
            // that cannot be read as a package ends the search there.
            auto found = LoadedPackage::create(path);
            if (!found)
                return std::nullopt;
            return (*found)->ownName();
        }
        return std::nullopt;
    };
}

std::string buildDpkFromDcpContents(const DcpContents& contents, const std::string& dcpFileName,
                                    const std::string& packageName)
{
    if (contents.version < 4) {
        std::string text = buildDpkHeader(dcpFileName);
        packageLine(text, ansiFromUtf8(packageName));
        for (std::string_view file : contents.files)
            line(text, "{$R " + std::string(file) + "}");
        directivesAndImageBase(text, contents.imageBase());
        buildLine(text, contents.buildByte() == 0);
        listsAndEnd(text, contents.requiredPackages, contents.containedUnits);
        return text;
    }
    // Later forms: names are UTF-8 from Delphi 2009 on; the package's own
    // library file gives the library suffix. The counted forms store
    // required packages as files, which lose their extension and that
    // suffix so that they name packages; the extended form stores them as
    // the requires clause names them.
    const DpkText encoding = contents.utf8Names() ? DpkText::Utf8 : DpkText::Ansi;
    std::string text = buildDpkHeader(dcpFileName, encoding);
    packageLine(text, textFromUtf8(packageName, encoding));
    directivesAndImageBase(text, contents.imageBase());
    const std::string libSuffix = libSuffixOfLibrary(contents.libraryFileName, packageName);
    if (!libSuffix.empty())
        line(text, "{$LIBSUFFIX '" + escapeQuotes(libSuffix) + "'}");
    buildLine(text, !contents.neverBuild());
    if (contents.version == DcpExtendedVersion) {
        listsAndEnd(text, contents.requiredPackages, contents.containedUnits);
        return text;
    }
    std::vector<std::string> required;
    for (std::string_view name : contents.requiredPackages)
        required.push_back(storedRequiredPackageName(name, libSuffix));
    listsAndEnd(text, required, contents.containedUnits);
    return text;
}

std::string dcpPackageName(const DcpContents& contents, const std::string& fallback)
{
    return contents.packageName.empty() ? fallback : contents.packageName;
}

Result<std::string> buildDpkFromDcp(const std::string& dcpFileName, const std::string& dpkFileName)
{
    Result<DcpContents> contents = readCompiledPackage(dcpFileName);
    if (!contents)
        return std::move(contents.failure());
    leaveOutUnitNamedLikeFile(*contents, dcpFileName);
    return buildDpkFromDcpContents(*contents, dcpFileName, dcpPackageName(*contents, baseFileName(dpkFileName)));
}

Status writeDpkFile(const std::string& fileName, const std::string& text)
{
    return writeFileReplacing(fileName, text);
}

} // namespace quillon
