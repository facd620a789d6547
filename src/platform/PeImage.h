#pragma once
// Reads a 32-bit (or 64-bit) Windows PE image from its file bytes, without
// loading or running anything.
//
// On-disk layout used here:
//   0x00  "MZ"; 0x3C: u32 offset of the PE signature
//   "PE\0\0", then the 20-byte file header (machine u16, section count
//   u16, time stamp u32, ..., optional header size, characteristics), then
//   the optional header (magic 0x10B for PE32, 0x20B for PE32+; image
//   base, size of headers, data directories), then the section table (40
//   bytes a section).
// Every RVA is resolved through the section table (or the headers, which
// the loader maps at RVA 0); every read is checked against the file.

#include "platform/ByteSource.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillon {

struct PeSection {
    char name[9] = {};
    uint32_t virtualAddress = 0;
    uint32_t virtualSize = 0;
    uint32_t rawPointer = 0;
    uint32_t rawSize = 0;
};

// One import of an imported module: a name (with its hint) or an ordinal,
// and the import address table slot that the loader fills with its address.
struct PeImport {
    std::string_view name; // empty for an import by ordinal
    std::optional<uint16_t> ordinal;
    uint16_t hint = 0;
    uint32_t slotRva = 0;
};

// One import descriptor: the module's name as stored and its imports in
// table order.
struct PeImportedModule {
    std::string_view name;
    std::vector<PeImport> imports;
};

struct PeDataDirectory {
    uint32_t rva = 0;
    uint32_t size = 0;
};

// The export directory with its three tables, clamped to what lies inside
// the file: the counts below never promise more entries than can be read.
struct PeExportDirectory {
    uint32_t base = 0;
    uint32_t declaredNumberOfNames = 0;
    uint32_t declaredNumberOfFunctions = 0;
    uint32_t numberOfNames = 0;      // readable entries of both name tables
    uint32_t numberOfFunctions = 0;  // readable entries of the address table
    uint32_t addressOfFunctions = 0; // RVAs of the three tables
    uint32_t addressOfNames = 0;
    uint32_t addressOfNameOrdinals = 0;
    ByteView functions; // u32 RVA per ordinal index
    ByteView names;     // u32 RVA per name
    ByteView ordinals;  // u16 ordinal index per name
};

class PeImage {
public:
    // DirDescription is the old copyright entry, where Delphi linkers put
    // the package description as 8-bit text.
    enum : int { DirExport = 0, DirImport = 1, DirResource = 2, DirDescription = 7 };
    static constexpr uint32_t RT_RCDATA = 10;
    static constexpr uint32_t RT_VERSION = 16;

    // Fails with a one-line reason in plain words.
    static Result<PeImage> parse(ByteView file);
    // The headers and section table only, read from file; file() stays
    // empty, so the image is then used with the source (findResource below).
    static Result<PeImage> parseHeaders(const ByteSource& file);

    ByteView file() const { return m_file; }
    bool isPe32Plus() const { return m_pe32Plus; }
    uint64_t imageBase() const { return m_imageBase; }
    uint16_t machine() const { return m_machine; }
    // The file header's time stamp: seconds since 1970 (UTC) as the linker
    // wrote it, which need not be the link time.
    uint32_t timeDateStamp() const { return m_timeDateStamp; }
    uint16_t characteristics() const { return m_characteristics; }
    bool isDll() const { return (m_characteristics & 0x2000) != 0; }
    const std::vector<PeSection>& sections() const { return m_sections; }
    PeDataDirectory dataDirectory(int index) const;

    // The file bytes from rva to the end of the file data of the section (or
    // header area) that holds it; nullopt when the RVA is not backed by file
    // bytes.
    std::optional<ByteView> rvaView(uint32_t rva) const;
    // Exactly len bytes at rva, or nullopt.
    std::optional<ByteView> rvaRange(uint32_t rva, uint64_t len) const;

    // The NUL-terminated bytes at the RVA of data directory index, without
    // the NUL, looking no further than the entry's size (which counts the
    // NUL) and the file data of the section that holds them. nullopt when
    // the entry is empty, its RVA is not backed by file bytes, or no NUL
    // comes within those bounds.
    std::optional<std::string_view> directoryCString(int index) const;

    // The export directory; fails when there is none or it lies outside the
    // file. Tables that run past the file are clamped, not refused.
    Result<PeExportDirectory> exportDirectory() const;

    // The import directory: descriptors up to the all-zero one, each with its
    // module name and imports. The names come from the lookup table, or from
    // the address table itself when there is no lookup table (as Borland's
    // linker writes). Empty when the image has no import directory; fails
    // (Malformed, with the RVA) when a descriptor, name or thunk lies outside
    // the file or a table has no terminating entry.
    Result<std::vector<PeImportedModule>> importDirectory() const;

    // The data of resource (type id, name) in its first language entry. The
    // name is compared ignoring ASCII case. Fails when there is no such
    // resource or its data is not inside the file.
    Result<ByteView> findResource(uint32_t typeId, std::string_view name) const;
    // The same, reading from file (the source the image was parsed from). The
    // whole data must lie inside the file, but only its first maxBytes are
    // read and returned.
    Result<ByteView> findResource(const ByteSource& file, uint32_t typeId, std::string_view name,
                                  uint64_t maxBytes) const;
    // The data of the first resource of type typeId, named or numbered (a
    // VERSION resource is number 1), in its first language entry.
    Result<ByteView> findFirstResource(uint32_t typeId) const;

private:
    // The resource walk behind the finders; any name when name is nullopt.
    Result<ByteView> findResourceNamed(const ByteSource& file, uint32_t typeId, std::optional<std::string_view> name,
                                       uint64_t maxBytes) const;

    struct FileRange {
        uint64_t offset;
        uint64_t size;
    };
    // Where rva lies in the file, up to the end of the file data of its
    // section (or the header area); nullopt when no file bytes back it.
    std::optional<FileRange> rvaFileRange(uint32_t rva) const;

    ByteView m_file;
    uint64_t m_fileSize = 0;
    bool m_pe32Plus = false;
    uint64_t m_imageBase = 0;
    uint16_t m_machine = 0;
    uint32_t m_timeDateStamp = 0;
    uint16_t m_characteristics = 0;
    uint32_t m_sizeOfHeaders = 0;
    std::vector<PeSection> m_sections;
    std::vector<PeDataDirectory> m_dirs;
};

} // namespace quillon
