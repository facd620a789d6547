/*
 * Turns STRING resources into a flat list of ids, languages and UTF-8 texts. readStringTables
 * picks the numbered STRING entries and passes each one's data to readStringBlock, which walks the
 * counted strings from the front of the block. The first failure ends the whole read, so a caller
 * gets a complete list or an error.
 */
#include "resources/StringTable.h"

#include "util/Utf16Text.h"

namespace quillon {

Result<std::vector<ResourceStringEntry>> readStringBlock(ByteView data, uint32_t block, uint16_t language)
{
    std::vector<ResourceStringEntry> out;
    // Block 7 gives (7 - 1) * 16 = 96, hence the ids 96 to 111. Block 0 is numbered like block 1,
    // so the subtraction cannot wrap.
    const uint32_t first = (block == 0 ? 0 : block - 1) * 16;
    uint64_t off = 0;
    for (uint32_t i = 0; i < 16 && off < data.size(); ++i) {
        const auto count = data.read<uint16_t>(off);
        const auto units = count ? data.sub(off + 2, uint64_t(*count) * 2) : std::nullopt;
        if (!units)
            return Failure(ErrorKind::Malformed, "The string table block " + std::to_string(block) +
                                                     " is damaged at offset " + std::to_string(off))
                .atOffset(off);
        off += 2 + units->size();
        // An empty string adds no entry, but i still advances, so the strings after it keep their
        // ids.
        if (*count)
            out.push_back({first + i, language, utf16BytesToUtf8(*units)});
    }
    return out;
}

Result<std::vector<ResourceStringEntry>> readStringTables(const std::vector<ResourceEntry>& resources)
{
    std::vector<ResourceStringEntry> out;
    for (const ResourceEntry& e : resources) {
        // A named entry has no block number from which string ids could be computed.
        if (!e.isType(ResourceString) || e.name.isNamed())
            continue;
        if (!e.data)
            return Failure(ErrorKind::Malformed,
                           "The data of string table block " + std::to_string(e.name.id) + " lies outside the file")
                .atOffset(e.dataRva);
        auto block = readStringBlock(*e.data, e.name.id, e.language);
        if (!block)
            return block.failure();
        for (ResourceStringEntry& s : *block)
            out.push_back(std::move(s));
    }
    return out;
}

} // namespace quillon
