#pragma once
// String tables (STRING resources): a package's resourcestring texts.
//
// On-disk layout: each resource is one block of 16 strings, each a u16
// count of UTF-16 units and those units (an empty string is a zero count).
// Block b (the resource's number, from 1) holds the strings with the ids
// (b - 1) * 16 to (b - 1) * 16 + 15.

#include "resources/ResourceDirectory.h"
#include "util/ByteView.h"
#include "util/Result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

struct ResourceStringEntry {
    uint32_t id = 0;
    uint16_t language = 0;
    std::string text; // UTF-8
};

// The non-empty strings of one block, in id order. Fails (Malformed, with
// the offset) when a count runs past the data.
Result<std::vector<ResourceStringEntry>> readStringBlock(ByteView data, uint32_t block, uint16_t language);

// Every string of every STRING resource with a number, in stored order.
// A damaged block fails the whole list (its message names the block).
Result<std::vector<ResourceStringEntry>> readStringTables(const std::vector<ResourceEntry>& resources);

} // namespace quillon
