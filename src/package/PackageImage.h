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
    PackageImage() = default;
    ~PackageImage() { Close(); }
    PackageImage(const PackageImage&) = delete;
    PackageImage& operator=(const PackageImage&) = delete;

    std::string FileName; // as passed to Open
    uint32_t Handle = 0;  // non-zero while a module is loaded
    uint32_t Flags = 0;   // package flags, stored by ReadPackageInfo
    // The package's own-name entry (Delphi 4 on), stored by ReadPackageInfo.
    std::optional<std::string> OwnName;
    uint64_t ImageBase = 0;   // OptionalHeader.ImageBase, 64 bits in a PE32+ image
    uint64_t BaseAddress = 0; // where the module counts as loaded: its image base
    uint32_t Base = 0;        // export ordinal base
    uint32_t NumberOfNames = 0;

    // Closes the current module, then reads FileName and checks that it is a
    // package. Fails with "Can't load package %s." and the reader's reason
    // as its cause (kind FileAccess or Malformed), or with "Invalid package
    // file '%s'" (kind NotAPackage).
    Status Open(const std::string& fileName);
    // Cannot fail: nothing was run, so unloading only releases the bytes.
    void Close();
    // The DESCRIPTION resource as ANSI bytes, from the language resource file
    // beside the package when there is one; without any DESCRIPTION
    // resource, the 8-bit text at the package's description directory
    // entry; empty when there is neither.
    std::string GetDescription() const;
    // The same description twice: as ANSI bytes, and, when it comes from a
    // DESCRIPTION resource (UTF-16), as that text exactly in UTF-8 (the
    // compilers of Delphi 2009 and later keep every character; the ANSI
    // form turns those outside the code page into "?").
    struct Description {
        std::string ansi;
        std::optional<std::string> utf8; // none: the 8-bit directory text, or no description
    };
    Description ReadDescription() const;
    // Walks the package information table; fails with "Cannot access
    // package information for package '%s'" (kind NotAPackage) when there is
    // none.
    Status ReadPackageInfo(const InfoProc& infoProc);
    // Fills ImageBase, BaseAddress and the export view; does nothing when
    // no module is open.
    void ReadExportDirectory();

    // The module's absolute path (what the system would report for it).
    std::string ModuleFileName() const;

    // Entry i of the export view, 0 <= i < NumberOfNames, in name-table order.
    ExportEntry exportEntry(uint32_t i) const;
    // Only the name of entry i; cheaper when that is all a caller needs.
    std::string_view exportName(uint32_t i) const;

    const PeImage* image() const { return m_image ? &*m_image : nullptr; }

private:
    std::unique_ptr<WholeFile> m_file;
    std::optional<PeImage> m_image;
    std::optional<PeExportDirectory> m_exports;
    std::string m_fullPath;
};

// The language abbreviation Windows would give for the user's locale (e.g.
// "ENU", "DEU"), used to find a language resource file beside a package.
std::string languageAbbreviation();

} // namespace quillon
