#pragma once
// The one package module of the run. "Loading" a package reads its file into
// memory once and reads that as a PE image; none of its code runs. The export
// view reads names and tables in place in those bytes, which stay as loaded
// whatever happens to the file on disk afterwards.

#include "package/PackageInfo.h"
#include "platform/PeImage.h"
#include "platform/WholeFile.h"
#include "util/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// What became of one entry of the export view. A damaged directory still
// gives every entry; the broken parts are flagged, never followed.
enum class ExportNameState : uint8_t {
    Ok,
    OutsideImage, // the name's RVA is not backed by file bytes
    Unterminated, // no NUL before the end of the name's section
};

struct ExportEntry {
    std::string_view name; // in the loaded bytes; the readable bytes when damaged
    ExportNameState nameState = ExportNameState::Ok;
    uint32_t nameRva = 0;
    uint32_t ordinalIndex = 0; // AddressOfNameOrdinals[i]
    uint32_t ordinal = 0;      // ordinalIndex + Base
    uint32_t address = 0;      // AddressOfFunctions[ordinalIndex], an RVA
    bool addressOk = true;     // false: ordinalIndex is outside the address table
};

class PackageImage {
public:
    // Reads fileName into memory and checks that it is a package. Fails with
    // "Can't load package %s." and the reader's reason as its cause (kind
    // FileAccess or Malformed), or with "Invalid package file '%s'" (kind
    // NotAPackage).
    static Result<PackageImage> open(const std::string& fileName);

    PackageImage(PackageImage&&) noexcept = default;
    PackageImage& operator=(PackageImage&&) noexcept = default;
    PackageImage(const PackageImage&) = delete;
    PackageImage& operator=(const PackageImage&) = delete;

    // The name as passed to open, and the file's absolute path.
    const std::string& fileName() const { return m_fileName; }
    const std::string& fullPath() const { return m_fullPath; }

    // The description as ANSI bytes, from the language resource file beside
    // the package when there is one; without any DESCRIPTION resource, the
    // 8-bit text at the package's description directory entry; empty when
    // there is neither.
    std::string description() const;
    // The same description twice: as ANSI bytes, and, when it comes from a
    // DESCRIPTION resource (UTF-16), as that text exactly in UTF-8 (the
    // compilers of Delphi 2009 and later keep every character; the ANSI
    // form turns those outside the code page into "?").
    struct Description {
        std::string ansi;
        std::optional<std::string> utf8; // none: the 8-bit directory text, or no description
    };
    Description readDescription() const;

    // Walks the package information table, keeping its flags and own name;
    // fails with "Cannot access package information for package '%s'"
    // (kind NotAPackage) when there is none.
    Status readPackageInfo(const InfoProc& infoProc);
    // The table's package flags and own-name entry (Delphi 4 on), once
    // readPackageInfo has read them.
    uint32_t flags() const { return m_flags; }
    const std::optional<std::string>& ownName() const { return m_ownName; }

    // Fills the image base and the export view.
    void readExportDirectory();
    // OptionalHeader.ImageBase (64 bits in a PE32+ image): where the module
    // counts as loaded. 0 before readExportDirectory.
    uint64_t imageBase() const { return m_imageBase; }
    uint32_t ordinalBase() const { return m_ordinalBase; }
    // The named exports in the export view; 0 before readExportDirectory.
    uint32_t exportCount() const { return m_exportCount; }
    // Entry i of the export view, 0 <= i < exportCount(), in name-table
    // order.
    ExportEntry exportEntry(uint32_t i) const;
    // Only the name of entry i; cheaper when that is all a caller needs.
    std::string_view exportName(uint32_t i) const;

    const PeImage& image() const { return *m_image; }

private:
    PackageImage() = default;

    std::string m_fileName;
    std::string m_fullPath;
    std::unique_ptr<WholeFile> m_file; // the bytes m_image reads; they stay where they are when moved
    std::optional<PeImage> m_image;
    std::optional<PeExportDirectory> m_exports;
    uint32_t m_flags = 0;
    std::optional<std::string> m_ownName;
    uint64_t m_imageBase = 0;
    uint32_t m_ordinalBase = 0;
    uint32_t m_exportCount = 0;
};

// The language abbreviation Windows would give for the user's locale (e.g.
// "ENU", "DEU"), used to find a language resource file beside a package.
std::string languageAbbreviation();

} // namespace quillon
