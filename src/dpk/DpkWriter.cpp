#include "dpk/DpkWriter.h"

#include "package/ExportNames.h"
#include "package/LoadedPackage.h"
#include "package/PackageInfo.h"
#include "package/SortedTextList.h"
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

std::string hex8(uint32_t value)
{
    return hexText(value, 8);
}

// "package NAME;", an empty line.
void packageLine(std::string& text, const std::string& packageNameUtf8)
{
    line(text, "package " + ansiFromUtf8(packageNameUtf8) + ";");
    line(text);
}

// The directive block, then the image base and an empty line.
void directivesAndImageBase(std::string& text, uint32_t imageBase)
{
    for (const char* d : DirectiveBlock)
        line(text, d);
    line(text, "{$IMAGEBASE $" + hex8(imageBase) + "}");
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
template <class Names>
void listsAndEnd(std::string& text, const Names& required, const Names& contained)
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
                             const QLocale& locale)
{
    std::string text;
    line(text, DpkHeaderTitle);
    line(text, DpkHeaderCredit);
    line(text, "// ");
    line(text, "// Source File : " + ansiFromUtf8(sourceFileName));
    line(text, "//        Date : " + toAnsi(locale.toString(date, dpkDateFormat(locale))));
    line(text, "//        Time : " + toAnsi(locale.toString(time, dpkTimeFormat(locale))));
    line(text);
    return text;
}

std::string BuildDPKHeader(const std::string& sourceFileName)
{
    const QDate date = QDate::currentDate();
    const QTime time = QTime::currentTime();
    return buildDpkHeaderAt(sourceFileName, date, time, QLocale::system());
}

std::string BuildDPKFromDPL(const DplSourceInputs& in)
{
    std::string text = BuildDPKHeader(in.sourceFileName);
    packageLine(text, BaseFileName(in.sourceFileName));
    directivesAndImageBase(text, in.baseAddress);
    if (!in.description.empty())
        line(text, "{$DESCRIPTION '" + EscapeQuotes(in.description) + "' }");
    if (in.designOnly)
        line(text, "{$DESIGNONLY}");
    if (in.runOnly)
        line(text, "{$RUNONLY}");
    buildLine(text, !in.neverBuild);
    listsAndEnd(text, in.requiredPackages, in.containedUnits);
    return text;
}

DplSourceInputs dplSourceInputs(const LoadedPackage& package)
{
    DplSourceInputs in;
    in.sourceFileName = package.fileName();
    in.description = package.description();
    in.requiredPackages = package.requiredPackages();
    // The units as the Classes page's unit list holds them.
    for (NameItem& u : FillPureUnits(containedUnitsOf(package)).items)
        in.containedUnits.push_back(std::move(u.name));
    const uint32_t flags = package.flags();
    in.designOnly = flags & PackageFlag::DesignOnly;
    in.runOnly = flags & PackageFlag::RunOnly;
    in.neverBuild = flags & PackageFlag::NeverBuild;
    // Where the module counts as loaded: its image base, whichever steps
    // of the load were done.
    const PeImage* image = package.module().image();
    in.baseAddress = image ? static_cast<uint32_t>(image->imageBase()) : package.baseAddress();
    return in;
}

std::string buildDpkFromDcpContents(const DcpContents& contents, const std::string& dcpFileName,
                                    const std::string& packageName)
{
    std::string text = BuildDPKHeader(dcpFileName);
    packageLine(text, packageName);
    for (std::string_view file : contents.files)
        line(text, "{$R " + std::string(file) + "}");
    directivesAndImageBase(text, contents.imageBase());
    buildLine(text, contents.buildByte() == 0);
    listsAndEnd(text, contents.requiredPackages, contents.containedUnits);
    return text;
}

std::string BuildDPKFromDCP(const std::string& dcpFileName, const std::string& dpkFileName)
{
    const DcpContents contents = ReadDCP(dcpFileName);
    return buildDpkFromDcpContents(contents, dcpFileName, BaseFileName(dpkFileName));
}

void writeDpkFile(const std::string& fileName, const std::string& text)
{
    writeFileReplacing(fileName, text);
}

} // namespace quillon
