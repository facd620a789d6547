#pragma once
// Version information (the VERSION resource's data): the fixed part and
// the string tables a module states about itself. Read here, below the
// package layer, so that a package can be named by what its vendor states
// in it (package/CompilerVersion.h); resources/VersionInfo.h lists every
// VERSION resource of a module with it.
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

#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

} // namespace quillon
