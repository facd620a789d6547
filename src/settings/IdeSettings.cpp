/*
 * Reads and writes the Delphi 3.0 key's settings in a Wine prefix's registry, and reads the shared
 * DLL list under the Windows CurrentVersion key. The functions for settings and lists open a
 * RegistryContext of their own, walk down to a subkey one step at a time, and read values by name.
 * Numbers are stored as text, so an option passes through StrToInt on its way in. An absent subkey
 * is no error: reads give empty text, 0 or untouched lists, and writes change nothing.
 */
#include "settings/IdeSettings.h"

#include "util/AsciiText.h"
#include "util/Error.h"
#include "util/LocaleText.h"
#include "util/PathText.h"

namespace quillon {

namespace {

const QString kKnownPackages = QStringLiteral("Known Packages");
const QString kDisabledPackages = QStringLiteral("Disabled Packages");

// Each step opens below the key that the step before it reached.
bool openChain(RegistryContext& context, std::initializer_list<const char*> steps)
{
    for (const char* step : steps)
        if (!context.openKey(QLatin1String(step))) {
            // Without this a failed walk would leave the context on a key halfway down.
            context.closeKey();
            return false;
        }
    return true;
}

// A context whose current key is the IDE key's subkey; false when the IDE
// key or the subkey does not exist.
bool openIdeSubkey(RegistryContext& context, const QString& subkey)
{
    return openDelphiKey(context) && context.openKey(subkey);
}

// The one rule for reading a string value.
Result<QString> readString(const RegistryContext& context, const QString& name)
{
    const auto value = context.queryValue(name);
    // Emptiness is tested before the type, so a value without data reads as empty text whatever
    // its type, and only one with data can fail below.
    if (!value || value->data.isEmpty())
        return QString();
    if (value->type == RegType::Sz || value->type == RegType::ExpandSz)
        return value->text();
    return Failure(ErrorKind::InvalidValue, formatMessage("Invalid data type for '%s'", {name.toStdString()}));
}

// Names are replaced but descriptions appended, so the two lists match index for index only when
// descriptions comes in empty. If the second of three values is not text, names holds three
// entries and descriptions one.
Status readPackageList(const WinePrefix& prefix, const QString& subkey, QStringList& names, QStringList& descriptions)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, subkey))
        return {};
    names = context.valueNames();
    for (const QString& name : std::as_const(names)) {
        auto description = readString(context, name);
        if (!description)
            return std::move(description.failure());
        descriptions.append(*description);
    }
    return {};
}

Failure failedToSet(const IdeSettingInfo& info, ErrorKind kind)
{
    return Failure(kind, formatMessage("Failed to set data for '%s'", {info.valueName}));
}

// Changes a value only where the subkey already exists; no key is created for it.
Status writeString(const WinePrefix& prefix, const IdeSettingInfo& info, const QString& text)
{
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, QLatin1String(info.subkey))) {
        // Keys are absent from a file that could not be read, but the
        // setting may well be in it: the write is refused, not dropped.
        if (!context.hiveProblem().empty())
            return failedToSet(info, ErrorKind::FileAccess);
        return {};
    }
    const Status written = context.setStringValue(QLatin1String(info.valueName), text);
    // The caller gets a message naming the setting, with the kind and file of the writer's own
    // failure.
    if (!written)
        return failedToSet(info, written.kind()).inFile(written.failure().file);
    return {};
}

Failure invalidInteger(const QString& text)
{
    return Failure(ErrorKind::InvalidValue, formatMessage("'%s' is not a valid integer value", {text.toStdString()}));
}

} // namespace

bool openDelphiKey(RegistryContext& context)
{
    return openChain(context, {"SOFTWARE", "Borland", "Delphi", "3.0"});
}

bool openCurrentVersionKey(RegistryContext& context)
{
    return openChain(context, {"SOFTWARE", "Microsoft", "Windows", "CurrentVersion"});
}

Status readKnownPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions)
{
    return readPackageList(prefix, kKnownPackages, names, descriptions);
}

Status readDisabledPackages(const WinePrefix& prefix, QStringList& names, QStringList& descriptions)
{
    return readPackageList(prefix, kDisabledPackages, names, descriptions);
}

// Empty text stands for an absent subkey, an absent value and an empty one alike, and also for a
// registry file that could not be read; registryProblems tells that last case apart.
Result<QString> readIdeText(const WinePrefix& prefix, IdeSetting setting)
{
    const IdeSettingInfo& info = ideSettingInfo(setting);
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, QLatin1String(info.subkey)))
        return QString();
    return readString(context, QLatin1String(info.valueName));
}

Status writeIdeText(const WinePrefix& prefix, IdeSetting setting, const QString& text)
{
    return writeString(prefix, ideSettingInfo(setting), text);
}

// 0 comes back only for an absent subkey or a stored zero. An absent or empty value reaches
// StrToInt as empty text and fails there.
Result<int32_t> readIdeOption(const WinePrefix& prefix, IdeSetting setting)
{
    const IdeSettingInfo& info = ideSettingInfo(setting);
    RegistryContext context(prefix, RegistryRoot::CurrentUser);
    if (!openIdeSubkey(context, QLatin1String(info.subkey)))
        return 0;
    auto text = readString(context, QLatin1String(info.valueName));
    if (!text)
        return std::move(text.failure());
    return StrToInt(*text);
}

// Stored as decimal text, which StrToInt reads back for the whole int32_t range.
Status writeIdeOption(const WinePrefix& prefix, IdeSetting setting, int32_t value)
{
    return writeString(prefix, ideSettingInfo(setting), QString::number(value));
}

// The first view that has the key supplies the whole list, even an empty one; the views are not
// merged. When none has it, names stays as it was.
void readSharedDLLs(const WinePrefix& prefix, QStringList& names)
{
    // The 32-bit view first; in a 32-bit prefix it is the native one.
    const bool wow64 = prefix.arch() == WinePrefix::Arch::Win64;
    for (RegistryView view : {RegistryView::Wow64, RegistryView::Native}) {
        RegistryContext context(prefix, RegistryRoot::LocalMachine, view);
        if (openCurrentVersionKey(context) && context.openKey(QStringLiteral("SharedDLLs"))) {
            names = context.valueNames();
            return;
        }
        if (!wow64)
            return;
    }
}

// Appends to sharedPackages without clearing it, keeping the full value name; the extension's case
// does not matter, so "VCL30.DPL" counts.
void readSharedPackages(const WinePrefix& prefix, QStringList& sharedPackages)
{
    QStringList names;
    readSharedDLLs(prefix, names);
    static const QString dpl = QStringLiteral(".dpl");
    for (const QString& name : std::as_const(names)) {
        // Must stay a named variable: the view passed to extractFileExt points into its bytes.
        const QByteArray utf8 = name.toUtf8();
        const std::string_view ext = extractFileExt(std::string_view(utf8.constData(), size_t(utf8.size())));
        if (sameTextIgnoringCase(QString::fromUtf8(ext.data(), qsizetype(ext.size())), dpl))
            sharedPackages.append(name);
    }
}

std::vector<std::string> registryProblems(const WinePrefix& prefix)
{
    std::vector<std::string> problems;
    for (const std::string& path : {prefix.userRegPath(), prefix.systemRegPath()}) {
        std::string problem = RegistryHive::read(path).problem;
        if (!problem.empty())
            problems.push_back(std::move(problem));
    }
    return problems;
}

// Leading spaces are skipped, but trailing ones fail, as does a sign before "$".
Result<int32_t> StrToInt(const QString& text)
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
            const int d = hexDigitValue(text[i].unicode());
            if (d < 0)
                return invalidInteger(text);
            // Refuses a ninth digit, leading zeros included, before v could overflow.
            if (i - first >= 8)
                return invalidInteger(text);
            v = v * 16 + static_cast<unsigned>(d);
        }
        if (i == first)
            return invalidInteger(text);
        // The 32 bits are taken as signed: "$FFFFFFFF" gives -1.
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
            return invalidInteger(text);
        v = v * 10 + (c - u'0');
        // One more than INT32_MAX may pass, since "-2147483648" needs it before negation. Testing
        // at every digit also keeps a long number from overflowing v.
        if (v > int64_t(INT32_MAX) + 1)
            return invalidInteger(text);
    }
    if (i == first)
        return invalidInteger(text);
    if (negative)
        v = -v;
    // Catches "2147483648" without a minus, which the loop let through.
    if (v > INT32_MAX || v < INT32_MIN)
        return invalidInteger(text);
    return static_cast<int32_t>(v);
}

} // namespace quillon
