/*
 * Flattens a module's resource tree into a list with one entry per language leaf, and gives
 * resource types their display names. readResources gets the directory's bytes from the image and
 * hands them to one DirectoryWalk, which goes depth first and carries the keys found so far down
 * in a ResourceEntry. Offsets inside the tree count from the start of those bytes, while a leaf's
 * data is given by RVA and looked up through the image. The first damaged spot ends the walk, and
 * the entries gathered until then are dropped.
 */
#include "resources/ResourceDirectory.h"

#include "util/AsciiText.h"
#include "util/Utf16Text.h"

#include <unordered_set>

namespace quillon {

std::string ResourceKey::text() const
{
    // A resource named "5" and one numbered 5 give the same text, so it suits display but not
    // telling keys apart.
    return name ? *name : std::to_string(id);
}

namespace {

constexpr uint32_t kHighBit = 0x80000000u;

std::string hex(uint64_t v)
{
    return "0x" + hexText(v);
}

Failure damaged(uint64_t offset)
{
    return Failure(ErrorKind::Malformed, "The resource directory is damaged at offset " + hex(offset)).atOffset(offset);
}

// Good for one walk: m_visited and m_entries run on through the whole tree and are not reset, so a
// second walk would report a loop at offset 0. The image is held by reference and must outlive the
// walk.
class DirectoryWalk {
public:
    DirectoryWalk(const PeImage& image, ByteView bytes) : m_image(image), m_bytes(bytes) {}

    Status walk(std::vector<ResourceEntry>& out) { return readLevel(0, 0, ResourceEntry{}, out); }

private:
    // Reads the directory at off, of level 0 (types), 1 (names) or 2
    // (languages); entry holds what the levels above it named.
    Status readLevel(uint32_t off, int level, const ResourceEntry& entry, std::vector<ResourceEntry>& out)
    {
        // Recorded before the children are read, so a child that points back to its own ancestor
        // is caught. A directory shared by two parents is refused as well.
        if (!m_visited.insert(off).second)
            return Failure(ErrorKind::Malformed, "The resource directory loops at offset " + hex(off)).atOffset(off);
        const auto header = m_bytes.sub(off, 16);
        if (!header)
            return damaged(off);
        // Named and numbered entries are read as one list; the high bit of each key tells them
        // apart, not its place. The sum of two 16-bit counts needs the wider type.
        const uint32_t count = uint32_t(header->readAt<uint16_t>(12)) + header->readAt<uint16_t>(14);
        const auto list = m_bytes.sub(uint64_t(off) + 16, uint64_t(count) * 8);
        if (!list)
            return damaged(off);
        // Directories of a sound tree never share their entries' bytes;
        // directories that overlap could list the same bytes again and
        // again, so the entries of all together must fit the bytes.
        m_entries += count;
        // Tested before this directory's entries are read, which bounds the whole walk: 800 bytes
        // allow 100 entries in all directories together.
        if (m_entries * 8 > m_bytes.size())
            return Failure(ErrorKind::Malformed, "The resource directories overlap at offset " + hex(off))
                .atOffset(off);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t key = list->readAt<uint32_t>(uint64_t(i) * 8);
            const uint32_t child = list->readAt<uint32_t>(uint64_t(i) * 8 + 4);
            const uint64_t entryOffset = uint64_t(off) + 16 + uint64_t(i) * 8;
            // A fresh copy for each entry, so it starts with the keys of the levels above and
            // nothing from its siblings.
            ResourceEntry next = entry;
            if (level < 2) {
                ResourceKey k;
                if (key & kHighBit) {
                    // A key of 0x80000120 means the name stored at offset 0x120 of the directory.
                    auto name = readName(key & ~kHighBit);
                    if (!name)
                        return damaged(entryOffset);
                    k.name = std::move(*name);
                } else {
                    k.id = key;
                }
                (level == 0 ? next.type : next.name) = std::move(k);
                // Types and names must lead to another directory, while a language must lead to a
                // data entry; a child of the wrong kind fails the read.
                if (!(child & kHighBit))
                    return damaged(entryOffset);
                if (Status s = readLevel(child & ~kHighBit, level + 1, next, out); !s)
                    return s;
                continue;
            }
            // A language entry: a number (a name here is kept as its low bits)
            // and a data entry.
            next.language = static_cast<uint16_t>(key);
            if (child & kHighBit)
                return damaged(entryOffset);
            // Only directories enter m_visited, so several languages may share one data entry.
            const auto data = m_bytes.sub(child, 16);
            if (!data)
                return damaged(entryOffset);
            next.dataRva = data->readAt<uint32_t>(0);
            next.size = data->readAt<uint32_t>(4);
            next.codePage = data->readAt<uint32_t>(8);
            // An empty resource counts as present and gets an empty view without a lookup. When
            // the lookup below finds nothing, data stays unset, and the entry is listed all the
            // same.
            if (next.size == 0)
                next.data = ByteView();
            else if (const auto bytes = m_image.rvaRange(next.dataRva, next.size))
                next.data = *bytes;
            out.push_back(std::move(next));
        }
        return {};
    }

    std::optional<std::string> readName(uint32_t off) const
    {
        const auto length = m_bytes.read<uint16_t>(off);
        if (!length)
            return std::nullopt;
        // The stored length counts UTF-16 units, not bytes: a length of 5 takes the 10 bytes after
        // the 2-byte count.
        const auto units = m_bytes.sub(uint64_t(off) + 2, uint64_t(*length) * 2);
        if (!units)
            return std::nullopt;
        return utf16BytesToUtf8(*units);
    }

    const PeImage& m_image;
    ByteView m_bytes;
    std::unordered_set<uint32_t> m_visited;
    uint64_t m_entries = 0;
};

} // namespace

Result<std::vector<ResourceEntry>> readResources(const PeImage& image)
{
    std::vector<ResourceEntry> out;
    const PeDataDirectory d = image.dataDirectory(PeImage::DirResource);
    if (d.rva == 0)
        return out;
    // The directory's bytes: from its RVA to the end of the file data of the
    // section that holds it (the stated size is not trusted, as the loader
    // does not trust it either).
    const auto bytes = image.rvaView(d.rva);
    if (!bytes)
        return Failure(ErrorKind::Malformed, "RVA " + hex(d.rva) + " for the resource directory lies outside the file")
            .atOffset(d.rva);
    DirectoryWalk walk(image, *bytes);
    if (Status s = walk.walk(out); !s)
        return s.failure();
    return out;
}

// The views point at string literals, so they stay valid for good. Numbers without a case, such as
// 13, 15 and 18, give an empty view.
std::string_view resourceTypeName(uint32_t type)
{
    switch (type) {
    case 1:
        return "CURSOR";
    case 2:
        return "BITMAP";
    case 3:
        return "ICON";
    case 4:
        return "MENU";
    case 5:
        return "DIALOG";
    case 6:
        return "STRING";
    case 7:
        return "FONTDIR";
    case 8:
        return "FONT";
    case 9:
        return "ACCELERATOR";
    case 10:
        return "RCDATA";
    case 11:
        return "MESSAGETABLE";
    case 12:
        return "GROUP_CURSOR";
    case 14:
        return "GROUP_ICON";
    case 16:
        return "VERSION";
    case 17:
        return "DLGINCLUDE";
    case 19:
        return "PLUGPLAY";
    case 20:
        return "VXD";
    case 21:
        return "ANICURSOR";
    case 22:
        return "ANIICON";
    case 23:
        return "HTML";
    case 24:
        return "MANIFEST";
    default:
        return {};
    }
}

// A type named "ICON" and the type number 3 both come out as "ICON"; use ResourceEntry::isType to
// test for a standard type.
std::string resourceTypeText(const ResourceKey& type)
{
    if (!type.isNamed()) {
        const std::string_view standard = resourceTypeName(type.id);
        if (!standard.empty())
            return std::string(standard);
    }
    return type.text();
}

bool isFormData(ByteView data)
{
    return data.size() >= 4 && data.chars().substr(0, 4) == "TPF0";
}

} // namespace quillon
