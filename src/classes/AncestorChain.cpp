/*
 * Walks from a class to its parent and onward, changing to another package's reader when a parent
 * is known only by its import. ancestorsOf runs the loop and asks open for such packages; open
 * keeps its results in m_opened, failures included, for later walks. A walk that cannot go on
 * keeps the ancestors found so far.
 */
#include "classes/AncestorChain.h"

#include "util/AsciiText.h"

#include <set>
#include <utility>

namespace quillon {

namespace {

// Far above any real class hierarchy (the VCL's deepest is under 20); a
// longer chain is a loop in damaged data.
constexpr size_t kMaxDepth = 256;

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

// The reader refers to the image, so image is declared first and destroyed last.
struct ClassFamily::Opened {
    std::optional<PackageImage> image;
    std::unique_ptr<ClassReader> reader;
    std::string failure; // when there is no reader
};

ClassFamily::ClassFamily(const ClassReader& root, PackageFinder find, std::optional<int> packageVersion)
    : m_root(root), m_find(std::move(find)), m_packageVersion(packageVersion)
{}

// Defaulted here, where Opened is complete, as deleting the map's unique_ptr values requires.
ClassFamily::~ClassFamily() = default;

const ClassFamily::Opened& ClassFamily::open(const std::string& packageFile)
{
    std::unique_ptr<Opened>& slot = m_opened[lowerAscii(packageFile)];
    if (slot)
        return *slot;
    slot = std::make_unique<Opened>();
    const std::optional<std::string> path = m_find ? m_find(packageFile) : std::nullopt;
    if (!path) {
        slot->failure = oneLineName(packageFile) + " not found";
        return *slot;
    }
    Result<PackageImage> image = PackageImage::open(*path);
    if (!image) {
        slot->failure = oneLineName(packageFile) + " not readable: " + image.failure().what;
        return *slot;
    }
    // The image takes its final place before the reader is built, because the reader keeps a
    // reference to it. The exports come first too, since the ClassReader constructor walks them.
    slot->image.emplace(std::move(*image));
    slot->image->readExportDirectory();
    slot->reader = std::make_unique<ClassReader>(*slot->image, m_packageVersion);
    return *slot;
}

AncestorChain ClassFamily::ancestorsOf(const ClassAnatomy& cls)
{
    AncestorChain chain;
    const ClassReader* reader = &m_root;
    std::optional<ClassName> next = cls.parent;
    // Keyed by reader and RVA, because classes of two packages can share an RVA; cls itself is
    // entered so that a loop back to it is caught.
    std::set<std::pair<const ClassReader*, uint32_t>> seen{{reader, cls.vmtRva}};
    while (next) {
        if (chain.ancestors.size() >= kMaxDepth) {
            chain.end = "the chain does not end";
            break;
        }
        chain.ancestors.push_back(*next);
        ClassName& step = chain.ancestors.back();
        // Where the ancestor's VMT lies: in the package being walked, or in
        // a required one found by its import.
        const ClassRef* ref = nullptr;
        std::optional<ClassRef> local;
        if (step.vmtRva) {
            local = ClassRef{step.name, step.unit, *step.vmtRva, {}};
            ref = &*local;
        } else {
            const Opened& opened = open(step.package);
            if (!opened.reader) {
                chain.end = opened.failure;
                break;
            }
            reader = opened.reader.get();
            // The exact export name is tried first; unit and class name, compared without regard
            // to ASCII case, are the fallback.
            ref = reader->findByExport(step.importName);
            if (!ref)
                ref = reader->find(step.unit, step.name);
            if (!ref) {
                chain.end = oneLineName(step.package) + " has no class " + oneLineName(step.name);
                break;
            }
        }
        if (!seen.emplace(reader, ref->vmtRva).second) {
            chain.end = "the chain loops back to " + oneLineName(step.name);
            break;
        }
        Result<ClassAnatomy> anatomy = reader->read(*ref);
        if (!anatomy) {
            chain.end = "not readable: " + anatomy.failure().what;
            break;
        }
        // The class's own data spell its name and unit as declared.
        step.name = anatomy->name;
        step.unit = anatomy->unit;
        step.package = reader->packageFile();
        // A vmtRva in this parent belongs to the package just read, so reader must stay as it is
        // for the next round.
        next = std::move(anatomy->parent);
    }
    return chain;
}

} // namespace quillon
