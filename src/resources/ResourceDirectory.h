#pragma once
// Every resource of a module: the whole resource directory walked once.
//
// On-disk layout: a tree of three levels (type, name, language). Each
// directory is a 16-byte header whose counts of named and of numbered
// entries lie at 12 and 14, followed by those 8-byte entries: the name or
// id (high bit set: the offset of a counted UTF-16 name), then the child's
// offset (high bit set: another directory, else a 16-byte data entry:
// RVA, size, code page, reserved). Offsets count from the start of the
// directory. Every offset is checked against the bytes that back the
// directory, each directory is read at most once (a directory reached a
// second time is a loop and is refused), the entries of all directories
// together must fit the directory's bytes (overlapping directories that
// list the same bytes again are refused), and nothing deeper than the
// language level is followed, so a hostile tree ends soon.

#include "platform/PeImage.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The standard resource types a package carries.
enum ResourceType : uint32_t {
    ResourceCursor = 1,
    ResourceBitmap = 2,
    ResourceIcon = 3,
    ResourceString = 6,
    ResourceRcData = 10,
    ResourceGroupCursor = 12,
    ResourceGroupIcon = 14,
    ResourceVersion = 16,
};

// A type or a name of the directory: a number, or a name (UTF-8 here,
// UTF-16 in the file).
struct ResourceKey {
    uint32_t id = 0;
    std::optional<std::string> name; // set for a named entry

    bool isNamed() const { return name.has_value(); }
    // The name, or the number in decimal.
    std::string text() const;
};

struct ResourceEntry {
    ResourceKey type;
    ResourceKey name;
    uint16_t language = 0;
    uint32_t dataRva = 0;
    uint32_t size = 0; // as the data entry states it
    uint32_t codePage = 0;
    // The data; none when it does not lie inside the file (the entry is
    // still listed).
    std::optional<ByteView> data;

    bool isType(uint32_t id) const { return !type.isNamed() && type.id == id; }
};

// Reads the whole directory in stored order (type, then name, then
// language). An image without resources gives an empty list. Fails
// (Malformed, with the offset in the directory) when a directory or entry
// lies outside the directory's bytes, the tree loops or its directories
// overlap.
Result<std::vector<ResourceEntry>> readResources(const PeImage& image);

// "CURSOR", "BITMAP", "RCDATA", "VERSION", ... for a standard type number;
// empty for any other.
std::string_view resourceTypeName(uint32_t type);
// The type as the listings show it: its standard name, else its name or
// number.
std::string resourceTypeText(const ResourceKey& type);

// Whether data holds a form stream (it begins with "TPF0", or with a 16-bit
// resource header before it).
bool isFormData(ByteView data);

} // namespace quillon
