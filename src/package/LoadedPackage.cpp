/*
 * Builds a package snapshot in one pass. The load opens the module, reads the description and the
 * information table, derives the compiler version, the encoding and the sorted requirements from
 * them, and reads the export directory last; create wraps attempt for callers that want a whole
 * package or a failure. m_reached advances ahead of each step after opening, so a partial snapshot
 * can tell which results it holds. Names are kept as bytes and become text through nameText, which
 * depends on the encoding set during the load.
 */
#include "package/LoadedPackage.h"

#include "package/SortedTextList.h"
#include "platform/VersionInfoTree.h"
#include "util/Codepage.h"
#include "util/Error.h"

#include <algorithm>

namespace quillon {

QString LoadedPackage::nameText(std::string_view bytes) const
{
    return nameBytesText(bytes, m_encoding);
}

namespace {

// What a package that requires nothing holds that tells its compiler: its
// version resource and its unit names.
HeldMarks heldMarksOf(const PackageImage& module, const std::vector<LoadedUnit>& units)
{
    HeldMarks held;
    // Both the lookup and the parse must succeed; otherwise vendorFileVersion keeps its default
    // and the unit names are still looked at.
    if (const Result<ByteView> data = module.image().findFirstResource(PeImage::RT_VERSION))
        if (const Result<VersionInfo> info = readVersionInfo(*data))
            held.vendorFileVersion = vendorFileVersion(*info);
    held.dottedUnitNames =
        std::any_of(units.begin(), units.end(), [](const LoadedUnit& u) { return isDottedSystemUnit(u.name); });
    return held;
}

} // namespace

LoadedPackage::Attempt LoadedPackage::attempt(const std::string& path)
{
    std::shared_ptr<LoadedPackage> p(new LoadedPackage);
    Attempt out;
    const auto fail = [&](Step step, const Failure& failure) {
        out.failedStep = step;
        out.failure = failure;
        // An Open failure hands out no partial, because module() and the accessors built on it
        // dereference m_module, which is not set yet.
        if (step != Step::Open)
            out.partial = std::move(p);
        return out;
    };
    Result<PackageImage> opened = PackageImage::open(path);
    if (!opened)
        return fail(Step::Open, opened.failure());
    p->m_module.emplace(std::move(*opened));
    PackageImage& module = *p->m_module;
    p->m_platform = module.image().isPe32Plus() ? Platform::Win64 : Platform::Win32;
    p->m_reached = Step::Description;
    PackageImage::Description description = module.readDescription();
    p->m_description = std::move(description.ansi);
    p->m_descriptionUtf8 = std::move(description.utf8);
    // Set before the table is read: if that read fails, hasDescription is true and hasPackageInfo
    // is false.
    p->m_reached = Step::PackageInfo;
    // The table's names collect in locals, so a read that fails midway leaves the lists of the
    // partial snapshot empty.
    std::vector<std::string> required; // table order
    std::vector<LoadedUnit> units;
    const Status info = module.readPackageInfo([&](std::string_view name, int nameType, uint8_t unitFlags) {
        if (nameType == NameTypeRequiredPackage)
            required.emplace_back(name);
        else if (nameType == NameTypeContainedUnit)
            units.push_back({std::string(name), unitFlags});
    });
    if (!info)
        return fail(Step::PackageInfo, info.failure());
    p->m_ownName = module.ownName();
    // Views into required, usable only until the loop below moves its strings out.
    const std::vector<std::string_view> requiredViews(required.begin(), required.end());
    // The producer bits and the link time stamp tell apart the products
    // of one version number (C++Builder 4 from Delphi 4, Delphi 2007
    // from 2006).
    ProductMarks marks;
    marks.cppBuilder = producerOf(module.flags()) == PackageProducer::CppBuilder;
    marks.peTimeStamp = module.image().timeDateStamp();
    p->m_compiler = compilerOf(requiredViews, p->m_ownName, module.fileName(), marks,
                               required.empty() ? heldMarksOf(module, units) : HeldMarks{});
    // Names are UTF-8 from Delphi 2009 (version 120) on.
    p->m_encoding = p->m_compiler && p->m_compiler->number >= 120 ? NameEncoding::Utf8 : NameEncoding::Ansi;
    // The one place that puts the required packages in the list's
    // order: each added after the names equal to it, as the list adds.
    struct Required {
        QString text;
        std::string name;
    };
    std::vector<Required> sorted;
    // nameText needs m_encoding, so the sort has to come after the compiler is known. Braced
    // initializers are evaluated left to right, so the text is made before name is moved from.
    for (std::string& name : required)
        sortedInsert(sorted, Required{p->nameText(name), std::move(name)});
    p->m_required.reserve(sorted.size());
    for (Required& r : sorted)
        p->m_required.push_back(std::move(r.name));
    p->m_units = std::move(units);
    p->m_flags = module.flags();
    p->m_reached = Step::ExportDirectory;
    module.readExportDirectory();
    // ExportDirectory is the last Step, so m_reached cannot rise above it; this flag marks the end
    // instead.
    p->m_complete = true;
    out.package = std::move(p);
    return out;
}

Result<std::shared_ptr<const LoadedPackage>> LoadedPackage::create(const std::string& path)
{
    Attempt a = attempt(path);
    if (!a.package)
        return std::move(a.failure);
    return std::shared_ptr<const LoadedPackage>(std::move(a.package));
}

std::string LoadedPackage::descriptionText() const
{
    if (m_encoding == NameEncoding::Utf8 && m_descriptionUtf8)
        return *m_descriptionUtf8;
    return fromAnsi(m_description).toUtf8().toStdString();
}

std::vector<ContainedUnit> containedUnitsOf(const LoadedPackage& package)
{
    std::vector<ContainedUnit> units;
    units.reserve(package.containedUnits().size());
    for (const LoadedUnit& u : package.containedUnits())
        units.push_back({u.name, u.flagSet()});
    return units;
}

} // namespace quillon
