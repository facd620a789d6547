/*
 * Keeps a package file in memory as a parsed PE image and answers from it for the description, the
 * package table and the exports. Objects come from open, which accepts an image only if it exports
 * Initialize and stores the file buffer together with the image that reads it. readPackageInfo and
 * readExportDirectory fill members that the accessors return, so they have to run first. The
 * description is looked up afresh on each call and may come from a language file beside the
 * package.
 */
#include "package/PackageImage.h"

#include "platform/FileFacts.h"
#include "util/Codepage.h"
#include "util/Error.h"
#include "util/PathText.h"

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace quillon {

namespace {

// Works on the text alone, so symbolic links are not resolved: "/a/./b/../c" becomes "/a/c". On an
// error the name comes back as given.
std::string absolutePath(const std::string& name)
{
    std::error_code ec;
    auto p = std::filesystem::absolute(name, ec);
    if (ec)
        return name;
    return p.lexically_normal().string();
}

// Finds an export name the way the loader does (binary search over a
// name table that the linker sorted), falling back to a linear scan for
// tables that are not sorted.
bool hasExport(const PeImage& image, const PeExportDirectory& dir, std::string_view wanted)
{
    // Each table entry is a four-byte RVA of a name. A name outside the image and one without a
    // NUL both give nullopt, so neither can match.
    auto nameAt = [&](uint32_t i) -> std::optional<std::string_view> {
        const auto v = image.rvaView(dir.names.readAt<uint32_t>(uint64_t(i) * 4));
        if (!v)
            return std::nullopt;
        const auto s = v->cstr(0);
        if (!s || !s->terminated)
            return std::nullopt;
        return s->text;
    };
    uint32_t lo = 0, hi = dir.numberOfNames;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const auto n = nameAt(mid);
        // An unreadable name doesn't tell which half to search next, so the linear scan takes
        // over.
        if (!n)
            break;
        const int c = n->compare(wanted);
        if (c == 0)
            return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Also runs after a binary search that found nothing, so a missing name costs a pass over the
    // whole table.
    for (uint32_t i = 0; i < dir.numberOfNames; ++i)
        if (const auto n = nameAt(i); n && *n == wanted)
            return true;
    return false;
}

// "Can't load package X." with the reader's reason as its cause.
Failure loadFailure(const std::string& fileName, const Failure& reason)
{
    // The reason's kind is kept, so callers can still tell an unreadable file from a malformed
    // image.
    Failure failure(reason.kind, formatMessage("Can't load package %s.", {fileName}));
    failure.cause = reason.what;
    failure.file = fileName;
    failure.offset = reason.offset;
    return failure;
}

// DESCRIPTION: NUL-terminated UTF-16LE; an odd length or a missing NUL is
// read up to what is there. nullopt when the image has no such resource.
std::optional<std::u16string> descriptionResource(const PeImage& image)
{
    const auto res = image.findResource(PeImage::RT_RCDATA, "DESCRIPTION");
    if (!res)
        return std::nullopt;
    // Seven bytes give three units; the last read then covers bytes 4 and 5, and the odd byte is
    // left alone.
    const uint64_t units = res->size() / 2;
    std::u16string text;
    text.reserve(static_cast<size_t>(units));
    for (uint64_t i = 0; i < units; ++i) {
        const char16_t c = res->readAt<char16_t>(i * 2);
        if (c == 0)
            break;
        text.push_back(c);
    }
    // A resource that starts with NUL gives an empty string, not nullopt, so readDescription takes
    // it as the answer and looks no further.
    return text;
}

// Both forms are converted from the UTF-16 text, so what the ANSI form loses is still there in
// UTF-8.
PackageImage::Description fromResource(const std::u16string& text)
{
    const QString wide = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    return {utf16ToAnsi(text), wide.toUtf8().toStdString()};
}

} // namespace

std::string languageAbbreviation()
{
    // Windows' three-letter abbreviations (language + sublanguage) for the
    // locales most Delphi 3 installations used; other locales fall back to
    // the language's primary form.
    struct Row {
        const char* locale;
        const char* abbrev;
    };
    static const Row rows[] = {
        {"en_US", "ENU"}, {"en_GB", "ENG"}, {"en_AU", "ENA"}, {"en_CA", "ENC"}, {"en_NZ", "ENZ"}, {"en_IE", "ENI"},
        {"en", "ENU"},    {"de_DE", "DEU"}, {"de_CH", "DES"}, {"de_AT", "DEA"}, {"de", "DEU"},    {"fr_FR", "FRA"},
        {"fr_BE", "FRB"}, {"fr_CA", "FRC"}, {"fr_CH", "FRS"}, {"fr", "FRA"},    {"es_ES", "ESP"}, {"es_MX", "ESM"},
        {"es", "ESP"},    {"it_IT", "ITA"}, {"it", "ITA"},    {"nl_NL", "NLD"}, {"nl_BE", "NLB"}, {"nl", "NLD"},
        {"pt_BR", "PTB"}, {"pt_PT", "PTG"}, {"pt", "PTG"},    {"sv", "SVE"},    {"da", "DAN"},    {"nb", "NOR"},
        {"nn", "NON"},    {"fi", "FIN"},    {"pl", "PLK"},    {"cs", "CSY"},    {"sk", "SKY"},    {"hu", "HUN"},
        {"ru", "RUS"},    {"ja", "JPN"},    {"ko", "KOR"},    {"zh_CN", "CHS"}, {"zh_TW", "CHT"}, {"zh", "CHS"},
        {"tr", "TRK"},    {"el", "ELL"},
    };
    const std::string name = QLocale::system().name().toStdString(); // e.g. "de_DE"
    // Full locale names go first, so "de_CH" gives DES and not the DEU of plain "de".
    for (const Row& r : rows)
        if (name == r.locale)
            return r.abbrev;
    // "fr_LU" has no row and is cut to "fr", giving FRA. A name without an underscore, such as
    // "C", stays whole because substr accepts npos, and ends at ENU.
    const std::string lang = name.substr(0, name.find('_'));
    for (const Row& r : rows)
        if (lang == r.locale)
            return r.abbrev;
    return "ENU";
}

Result<PackageImage> PackageImage::open(const std::string& fileName)
{
    auto file = WholeFile::open(fileName);
    if (!file)
        return loadFailure(fileName, file.failure());
    auto image = PeImage::parse(ByteView((*file)->data(), (*file)->size()));
    if (!image)
        return loadFailure(fileName, image.failure());
    const std::string fullPath = absolutePath(fileName);
    const auto exports = image->exportDirectory();
    // The message shows the absolute path, while the failure's file keeps the name the caller
    // passed.
    if (!exports || !hasExport(*image, *exports, "Initialize"))
        return Failure(ErrorKind::NotAPackage, formatMessage("Invalid package file '%s'", {fullPath})).inFile(fileName);
    PackageImage opened;
    opened.m_fileName = fileName;
    opened.m_fullPath = fullPath;
    // Moving the pointer leaves the WholeFile where it is, so the views the image holds into its
    // bytes stay valid.
    opened.m_file = std::move(*file);
    opened.m_image = std::move(*image);
    return opened;
}

PackageImage::Description PackageImage::readDescription() const
{
    const std::string& path = m_fullPath;
    // A language resource file beside the package takes precedence: when
    // it is an image, its DESCRIPTION resource is the one read.
    const std::string dir(extractFilePath(path));
    const std::string langFile = dir + baseFileName(path) + "." + languageAbbreviation();
    bool languageImage = false;
    if (isRegularFile(langFile)) {
        if (auto f = WholeFile::open(langFile)) {
            if (auto img = PeImage::parse(ByteView((*f)->data(), (*f)->size()))) {
                // Set before the resource is looked for: a language image without DESCRIPTION
                // still rules out the package's own resource, and the lookup goes on to the
                // directory text. A file that can't be read or parsed leaves it false.
                languageImage = true;
                if (auto text = descriptionResource(*img))
                    return fromResource(*text);
            }
        }
    }
    // The package's own resources come from the bytes read at opening: the
    // file is not read a second time (a package can be large).
    if (!languageImage)
        if (auto text = descriptionResource(*m_image))
            return fromResource(*text);
    // Without a DESCRIPTION resource (the Delphi 3 linker writes none) the
    // text the linker left at the description directory entry.
    if (const auto text = m_image->directoryCString(PeImage::DirDescription))
        return {std::string(*text), std::nullopt};
    return {};
}

std::string PackageImage::description() const
{
    return readDescription().ansi;
}

Status PackageImage::readPackageInfo(const InfoProc& infoProc)
{
    auto fail = [this] {
        return Failure(ErrorKind::NotAPackage, formatMessage("Cannot access package information for package '%s'",
                                                             {std::string(extractFileName(m_fullPath))}))
            .inFile(m_fileName);
    };
    const auto res = m_image->findResource(PeImage::RT_RCDATA, "PACKAGEINFO");
    if (!res)
        return fail();
    const auto table = parsePackageInfo(*res);
    // A table cut short still parses, and the entries read up to there are reported; only one too
    // short for its flags fails here.
    if (!table)
        return fail();
    // Stored before the callbacks, so infoProc can already use flags() and ownName(). The name is
    // copied out of the view the table holds.
    m_flags = table->flags;
    m_ownName = table->ownName ? std::optional<std::string>(*table->ownName) : std::nullopt;
    for (std::string_view name : table->required)
        infoProc(name, NameTypeRequiredPackage, 0);
    for (const PackageUnitEntry& u : table->contains)
        infoProc(u.name, NameTypeContainedUnit, u.flags);
    return {};
}

void PackageImage::readExportDirectory()
{
    m_imageBase = m_image->imageBase();
    auto dir = m_image->exportDirectory();
    if (!dir) {
        m_exports.reset();
        m_ordinalBase = 0;
        m_exportCount = 0;
        return;
    }
    m_exports = *dir;
    m_ordinalBase = m_exports->base;
    // Counts names, not functions, so exports that have only an ordinal don't appear in the view.
    m_exportCount = m_exports->numberOfNames;
}

std::string_view PackageImage::exportName(uint32_t i) const
{
    if (!m_exports || i >= m_exports->numberOfNames)
        return {};
    // Widened before multiplying: in 32 bits, index 0x40000000 times 4 would wrap to 0.
    const uint32_t rva = m_exports->names.readAt<uint32_t>(uint64_t(i) * 4);
    const auto v = m_image->rvaView(rva);
    if (!v)
        return {};
    return v->cstr(0)->text;
}

ExportEntry PackageImage::exportEntry(uint32_t i) const
{
    ExportEntry e;
    if (!m_exports || i >= m_exports->numberOfNames)
        return e;
    e.nameRva = m_exports->names.readAt<uint32_t>(uint64_t(i) * 4);
    if (const auto v = m_image->rvaView(e.nameRva)) {
        const auto s = v->cstr(0);
        e.name = s->text;
        e.nameState = s->terminated ? ExportNameState::Ok : ExportNameState::Unterminated;
    } else {
        e.nameState = ExportNameState::OutsideImage;
    }
    e.ordinalIndex = m_exports->ordinals.readAt<uint16_t>(uint64_t(i) * 2);
    // The name's index leads to the address through the ordinal table: if entry 3 holds 5 and the
    // base is 1, the ordinal is 6 and the address is read at byte 20, without the base.
    e.ordinal = e.ordinalIndex + m_ordinalBase;
    if (e.ordinalIndex < m_exports->numberOfFunctions)
        e.address = m_exports->functions.readAt<uint32_t>(uint64_t(e.ordinalIndex) * 4);
    else
        e.addressOk = false;
    return e;
}

} // namespace quillon
