// libFuzzer target: a package from arbitrary bytes through the class reader
// (every class its VMT exports name, the VMT layout, each class's anatomy)
// and through the import directory reader, which also runs straight on the
// fuzzer's own buffer. The package reader reads files, so the bytes go to an
// in-memory file (memfd) opened by its /proc path.

#include "FuzzTarget.h"
#include "MemoryFile.h"

#include "classes/AncestorChain.h"
#include "classes/ClassDeclaration.h"
#include "classes/ClassReader.h"
#include "package/PackageImage.h"
#include "platform/PeImage.h"

#include <cstdlib>
#include <string>

using namespace quillon;

namespace {

using fuzz::touch;

// A finder that finds the package itself under every name: the ancestor
// walk then reads the same damaged file as another package, loops and all.
PackageFinder selfFinder(const std::string& path)
{
    return [path](const std::string&) -> std::optional<std::string> { return path; };
}

// A failure's text is one line.
void checkFailure(const Failure& f)
{
    FUZZ_CHECK(!f.what.empty());
    FUZZ_CHECK(f.what.find('\n') == std::string::npos);
}

void readImports(ByteView bytes)
{
    const auto image = PeImage::parse(bytes);
    if (!image)
        return;
    const auto modules = image->importDirectory();
    if (!modules) {
        checkFailure(modules.failure());
        return;
    }
    const uint32_t width = image->isPe32Plus() ? 8 : 4;
    for (const PeImportedModule& m : *modules) {
        touch(m.name);
        for (const PeImport& i : m.imports) {
            touch(i.name);
            FUZZ_CHECK(!i.ordinal || i.name.empty()); // a name may be empty too
            FUZZ_CHECK(image->rvaRange(i.slotRva, width).has_value());
        }
    }
}

void readClasses(const uint8_t* data, size_t size)
{
    const std::string& path = fuzz::memoryFileWith(data, size);
    Result<PackageImage> opened = PackageImage::open(path);
    if (!opened)
        return;
    opened->readExportDirectory();
    const ClassReader reader(*opened);
    ClassFamily family(reader, selfFinder(path));
    const ClassFormat& format = reader.format();
    FUZZ_CHECK(format.selfPtrDistance == 0 || format.selfPtrDistance % format.pointerSize == 0);
    size_t n = 0;
    for (const ClassRef& ref : reader.classes()) {
        if (++n > 256) // enough to reach every kind of table; keeps one input fast
            break;
        const auto a = reader.read(ref);
        if (!a) {
            checkFailure(a.failure());
            FUZZ_CHECK(a.kind() == ErrorKind::Malformed || a.kind() == ErrorKind::NotFound);
            continue;
        }
        FUZZ_CHECK(!a->name.empty());
        FUZZ_CHECK(a->instanceSize >= format.pointerSize);
        FUZZ_CHECK(a->properties.size() <= a->propertyCount);
        FUZZ_CHECK(a->hasTypeInfo || (a->properties.empty() && a->extendedProperties.empty()));
        for (const PublishedProperty& p : a->properties)
            touch(p.name + p.typeName + (p.read ? p.read->exportName : ""));
        for (const PublishedMethod& m : a->methods)
            touch(m.name + m.exportName);
        for (const PublishedField& f : a->fields)
            touch(f.name + f.className);
        for (const ImplementedInterface& i : a->interfaces)
            FUZZ_CHECK(i.guid.size() == 38);
        if (a->parent)
            touch(a->parent->name + a->parent->unit + a->parent->package);
        // The declaration, with the ancestors (bounded however the data
        // loop).
        const AncestorChain chain = family.ancestorsOf(*a);
        FUZZ_CHECK(chain.ancestors.size() <= 256);
        for (const std::string& line : classDeclarationLines(*a, chain, "fuzz.bpl"))
            touch(line);
    }
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_classes)
{
    readImports(ByteView(data, size));
    readClasses(data, size);
}
