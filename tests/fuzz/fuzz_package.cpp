// libFuzzer target: a package file from arbitrary bytes, through what loading
// a package does (open, package information with the own-name entry,
// description with the description directory entry, compiler version,
// export view) and through the package type probe.
//
// The module reads files, so the bytes go to an in-memory file (memfd) that
// is opened by its /proc path. Reads inside a mapping are not watched by
// AddressSanitizer, so the image reader also runs straight on the fuzzer's
// own buffer, where a read one byte past the end is caught.

#include "FuzzTarget.h"
#include "MemoryFile.h"

#include "package/CompilerVersion.h"
#include "package/LoadedPackage.h"
#include "package/PackageImage.h"
#include "package/PackageInfo.h"
#include "platform/PeImage.h"
#include "util/Error.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace quillon;

namespace {

volatile unsigned g_sink;

using fuzz::touch;

void readImage(ByteView bytes)
{
    const auto image = PeImage::parse(bytes);
    if (!image)
        return;
    if (const auto info = image->findResource(PeImage::RT_RCDATA, "PACKAGEINFO")) {
        if (const auto table = parsePackageInfo(*info)) {
            for (std::string_view n : table->required)
                touch(n);
            for (const PackageUnitEntry& u : table->contains)
                touch(u.name);
            if (table->ownName) {
                // An own name is text: never empty, no control byte.
                FUZZ_CHECK(!table->ownName->empty());
                for (char c : *table->ownName)
                    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
            }
            const auto compiler = compilerOf(table->required, table->ownName, "Fuzz70.bpl");
            if (compiler)
                touch(compiler->text);
        }
    }
    // Read within the entry's size and the section, ending before a NUL.
    if (const auto old = image->directoryCString(PeImage::DirDescription)) {
        FUZZ_CHECK(old->size() < image->dataDirectory(PeImage::DirDescription).size);
        touch(*old);
    }
    if (const auto desc = image->findResource(PeImage::RT_RCDATA, "DESCRIPTION"))
        touch(desc->chars());
    if (const auto dir = image->exportDirectory()) {
        for (uint32_t i = 0; i < dir->numberOfNames; ++i) {
            if (const auto v = image->rvaView(dir->names.readAt<uint32_t>(uint64_t(i) * 4)))
                touch(v->cstr(0)->text);
            const uint16_t k = dir->ordinals.readAt<uint16_t>(uint64_t(i) * 2);
            if (k < dir->numberOfFunctions)
                g_sink = g_sink + dir->functions.readAt<uint32_t>(uint64_t(k) * 4);
        }
    }
}

void loadPackage(const uint8_t* data, size_t size)
{
    const std::string& path = fuzz::memoryFileWith(data, size);

    // The probe reads the file piece by piece; it must see what reading the
    // whole image in memory sees.
    PackageTypeSet inMemory = 0;
    if (const auto image = PeImage::parse(ByteView(data, size)))
        if (const auto info = image->findResource(PeImage::RT_RCDATA, "PACKAGEINFO"))
            if (const auto flags = info->read<uint32_t>(0))
                inMemory = packageTypeFromFlags(*flags);
    FUZZ_CHECK(packageTypeOf(path) == inMemory);
    Result<PackageImage> opened = PackageImage::open(path);
    if (!opened)
        return;
    PackageImage& m = *opened;
    (void)m.readPackageInfo([](std::string_view name, int, uint8_t flags) {
        touch(name);
        g_sink = g_sink + flags;
    });
    touch(m.description());
    m.readExportDirectory();
    for (uint32_t i = 0; i < m.exportCount(); ++i) {
        const ExportEntry e = m.exportEntry(i);
        touch(e.name);
        touch(m.exportName(i));
        g_sink = g_sink + e.address + e.ordinal;
    }

    // The snapshot on the same file: names through its text rule.
    if (const auto p = LoadedPackage::create(path)) {
        for (const std::string& r : (*p)->requiredPackages())
            g_sink = g_sink + static_cast<unsigned>((*p)->nameText(r).size());
        if ((*p)->ownName())
            g_sink = g_sink + static_cast<unsigned>((*p)->nameText(*(*p)->ownName()).size());
        if ((*p)->compiler())
            FUZZ_CHECK(!(*p)->compiler()->text.empty());
    }
}

} // namespace

QUILLON_FUZZ_TARGET(fuzz_package)
{
    readImage(ByteView(data, size));
    loadPackage(data, size);
}
