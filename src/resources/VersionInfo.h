#pragma once
// Version information (the VERSION resource): the fixed part and the
// string tables a package states about itself.
//
// On-disk layout: a tree of nodes, each wLength (u16, the whole node with
// its children), wValueLength (u16), wType (u16: 1 text, 0 binary), the key
// as NUL-terminated UTF-16, padding to 32 bits, the value, padding to 32
// bits, then the children up to wLength. The root "VS_VERSION_INFO" holds
// the 52-byte fixed part (signature 0xFEEF04BD, structure version, file
// and product version as two u32 each: major.minor in the high word pair,
// release.build in the low one, flags mask, flags, OS, type, subtype,
// date) and the children "StringFileInfo" (one table per language and
// code page, keyed "040904E4", of name/value strings) and "VarFileInfo"
// ("Translation": u16 language, u16 code page pairs).
//
// Quirks of the files: Delphi 3 counts a text value's wValueLength in
// bytes, some Delphi 7 files one character too many, so a string's value
// is read up to its node's end and cut at its first NUL. A node that
// states a length past its parent's end is cut to that end; a node too
// short to hold its header ends its parent's children.

#include "platform/PeImage.h"
#include "resources/ResourceDirectory.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

struct FixedVersion {
    uint32_t fileVersionMs = 0;
    uint32_t fileVersionLs = 0;
    uint32_t productVersionMs = 0;
    uint32_t productVersionLs = 0;
    uint32_t fileFlagsMask = 0;
    uint32_t fileFlags = 0;
    uint32_t fileOs = 0;
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
    uint64_t fileDate = 0;

    std::string fileVersion() const;    // "7.0.8.1"
    std::string productVersion() const; // the same form
};

struct VersionString {
    std::string name;  // UTF-8
    std::string value; // UTF-8
};

struct VersionStringTable {
    std::string key; // language and code page in hexadecimal: "040904E4"
    std::vector<VersionString> strings;

    // The value of name (compared exactly); nullptr when there is none.
    const std::string* find(std::string_view name) const;
};

struct VersionInfo {
    std::optional<FixedVersion> fixed; // none when the root has no valid fixed part
    std::vector<VersionStringTable> tables;
    std::vector<uint32_t> translations; // language in the low word, code page in the high word
};

// "a.b.c.d" of a version stated as two u32 (most and least significant).
std::string versionNumberText(uint32_t ms, uint32_t ls);

// Reads one VERSION resource's data. Fails (Malformed) when the data does
// not begin with a VS_VERSION_INFO node.
Result<VersionInfo> readVersionInfo(ByteView data);

// One VERSION resource of a module with what it holds.
struct VersionResource {
    const ResourceEntry* entry = nullptr;
    Result<VersionInfo> info = Failure(ErrorKind::NotFound, "No version information");
};

// Every VERSION resource of the list, in stored order (a package may carry
// one per language).
std::vector<VersionResource> readVersionResources(const std::vector<ResourceEntry>& resources);

// The file version in one line: the fixed part's, then the first string
// table's FileVersion when that says something else ("1.1.0.0 (FileVersion
// 1.0)"), or that string alone when there is no fixed part.
std::string fileVersionSummary(const VersionInfo& info);

// The file version of a module for a tool tip or an info line: the summary
// of each VERSION resource, joined with "; "; empty when the module has
// none that reads.
std::string moduleFileVersionText(const PeImage& image);

} // namespace quillon
