#include "settings/IdeSettings.h"

#include "util/Error.h"
#include "util/LocaleText.h"
#include "util/PathText.h"

namespace quillon {

namespace {

const QString kKnownPackages = QStringLiteral("Known Packages");
const QString kDisabledPackages = QStringLiteral("Disabled Packages");
const QString kAddToPackage = QStringLiteral("Add to Package");
const QString kLibrary = QStringLiteral("Library");
const QString kCompiling = QStringLiteral("Compiling");
const QString kDebugging = QStringLiteral("Debugging");

bool openChain(RegistryContext& context, std::initializer_list<const char*> steps)
{
    for (const char* step : steps)
        if (!context.openKey(QLatin1String(step))) {
            context.closeKey();
            return false;
        }
    return true;
}

// A context whose current key is the IDE key's subkey; false when the IDE
// key or the subkey does not exist.
bool openIdeSubkey(RegistryContext& context, const QString& subkey)
{
    return OpenDelphiKey(context) && context.openKey(subkey);
}

// The one rule for reading a string value.
QString readString(const RegistryContext& context, const QString& name)
{
    const auto value = context.queryValue(name);
    if (!value || value->data.isEmpty())
        return {};
    if (value->type == RegType::Sz || value->type == RegType::ExpandSz)
        return value->text();
    throw Error(formatMessage("Invalid data type for '%s'", {name.toStdString()}));
}

void readPackageList(const WinePrefix& prefix, const QString& subkey, QStringList& names, QStringList& descriptions)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, subkey))
        return;
    names = context.valueNames();
    for (const QString& name : std::as_const(names))
        descriptions.append(readString(context, name));
}

QString readText(const WinePrefix& prefix, const QString& subkey, const char* valueName)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, subkey))
        return {};
    return readString(context, QLatin1String(valueName));
}

[[noreturn]] void failedToSet(const QString& name)
{
    throw Error(formatMessage("Failed to set data for '%s'", {name.toStdString()}));
}

void writeText(const WinePrefix& prefix, const QString& subkey, const QString& valueName, const QString& text)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, subkey)) {
        // Keys are absent from a file that could not be read, but the
        // setting may well be in it: the write is refused, not dropped.
        if (!context.hiveProblem().empty())
            failedToSet(valueName);
        return;
    }
    if (!context.setStringValue(valueName, text))
        failedToSet(valueName);
}

int32_t readOption(const WinePrefix& prefix, const QString& subkey, const QString& valueName)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, subkey))
        return 0;
    return StrToInt(readString(context, valueName));
}

[[noreturn]] void invalidInteger(const QString& text)
{
    throw Error(formatMessage("'%s' is not a valid integer value", {text.toStdString()}));
}

} // namespace

bool OpenDelphiKey(RegistryContext& context)
{
    return openChain(context, {"SOFTWARE", "Borland", "Delphi", "3.0"});
}

bool OpenCurrentVersionKey(RegistryContext& context)
{
    return openChain(context, {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion"});
}

void ReadKnownPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions)
{
    readPackageList(prefix, kKnownPackages, names, descriptions);
}

void ReadDisabledPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions)
{
    readPackageList(prefix, kDisabledPackages, names, descriptions);
}

QString ReadAddToPackageName(const WinePrefix& prefix)
{
    return readText(prefix, kAddToPackage, "AddToPackageName");
}

QString ReadSearchPath(const WinePrefix& prefix)
{
    return readText(prefix, kLibrary, "SearchPath");
}

QString ReadPackageDLLOutputDir(const WinePrefix& prefix)
{
    return readText(prefix, kLibrary, "PackageDLLOutputDir");
}

QString ReadPackageDCPOutputDir(const WinePrefix& prefix)
{
    return readText(prefix, kLibrary, "PackageDCPOutputDir");
}

void WriteAddToPackageName(const WinePrefix& prefix, const QString& text)
{
    writeText(prefix, kAddToPackage, QStringLiteral("AddToPackageName"), text);
}

void WriteSearchPath(const WinePrefix& prefix, const QString& text)
{
    writeText(prefix, kLibrary, QStringLiteral("SearchPath"), text);
}

void WritePackageDLLOutputDir(const WinePrefix& prefix, const QString& text)
{
    writeText(prefix, kLibrary, QStringLiteral("PackageDLLOutputDir"), text);
}

void WritePackageDCPOutputDir(const WinePrefix& prefix, const QString& text)
{
    writeText(prefix, kLibrary, QStringLiteral("PackageDCPOutputDir"), text);
}

int32_t ReadCompilingOption(const WinePrefix& prefix, const QString& valueName)
{
    return readOption(prefix, kCompiling, valueName);
}

int32_t ReadDebuggingOption(const WinePrefix& prefix, const QString& valueName)
{
    return readOption(prefix, kDebugging, valueName);
}

void WriteCompilingOption(const WinePrefix& prefix, const QString& valueName, int32_t value)
{
    writeText(prefix, kCompiling, valueName, QString::number(value));
}

void WriteDebuggingOption(const WinePrefix& prefix, const QString& valueName, int32_t value)
{
    writeText(prefix, kDebugging, valueName, QString::number(value));
}

void ReadSharedDLLs(const WinePrefix& prefix, QStringList& names)
{
    // The 32-bit view first; in a 32-bit prefix it is the native one.
    const bool wow64 = prefix.arch() == WinePrefix::Arch::Win64;
    for (RegistryView view : {RegistryView::Wow64, RegistryView::Native}) {
        RegistryContext context(prefix, RegistryRoot::LocalMachine, view);
        if (OpenCurrentVersionKey(context) && context.openKey(QStringLiteral("SharedDLLs"))) {
            names = context.valueNames();
            return;
        }
        if (!wow64)
            return;
    }
}

void ReadSharedPackages(const WinePrefix& prefix, QStringList& sharedPackages)
{
    QStringList names;
    ReadSharedDLLs(prefix, names);
    static const QString dpl = QStringLiteral(".dpl");
    for (const QString& name : std::as_const(names)) {
        const QByteArray utf8 = name.toUtf8();
        const std::string_view ext = ExtractFileExt(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (sameTextIgnoringCase(QString::fromUtf8(ext.data(), qsizetype(ext.size())), dpl))
            sharedPackages.append(name);
    }
}

std::vector<std::string> RegistryProblems(const WinePrefix& prefix)
{
    std::vector<std::string> problems;
    for (const std::string& path : {prefix.userRegPath(), prefix.systemRegPath()}) {
        std::string problem = RegistryHive::read(path).problem;
        if (!problem.empty())
            problems.push_back(std::move(problem));
    }
    return problems;
}

int32_t StrToInt(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    if (i < n && text[i] == u'$') {
        ++i;
        const qsizetype first = i;
        uint32_t v = 0;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            unsigned d;
            if (c >= u'0' && c <= u'9')
                d = unsigned(c - u'0');
            else if (c >= u'a' && c <= u'f')
                d = unsigned(c - u'a' + 10);
            else if (c >= u'A' && c <= u'F')
                d = unsigned(c - u'A' + 10);
            else
                invalidInteger(text);
            if (i - first >= 8)
                invalidInteger(text);
            v = v * 16 + d;
        }
        if (i == first)
            invalidInteger(text);
        return static_cast<int32_t>(v);
    }
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const qsizetype first = i;
    int64_t v = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            invalidInteger(text);
        v = v * 10 + (c - u'0');
        if (v > int64_t(INT32_MAX) + 1)
            invalidInteger(text);
    }
    if (i == first)
        invalidInteger(text);
    if (negative)
        v = -v;
    if (v > INT32_MAX || v < INT32_MIN)
        invalidInteger(text);
    return static_cast<int32_t>(v);
}

} // namespace quillon
