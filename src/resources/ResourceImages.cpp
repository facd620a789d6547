/*
 * Rebuilds stand-alone .bmp, .ico and .cur files from image resources, which are stored without
 * the file headers. For a bitmap it puts a file header in front and works out where the pixels
 * start. For an icon or cursor group it looks up the images by number in the resource list and
 * writes a new directory with file offsets in place of those numbers. A single icon image gets a
 * directory of one entry, filled from the image's own header. Sizes are checked against the 32-bit
 * fields before anything is written.
 */
#include "resources/ResourceImages.h"

namespace quillon {

namespace {

// Writes the low byte first, as these file formats want it: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped.
void put16(std::string& out, uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Prefers the image in the group's own language and falls back to the first one stored under that
// number. Entries without data are passed over, so callers may use data of the result unchecked.
// The pointer leads into resources and holds as long as that vector is unchanged.
const ResourceEntry* findImage(uint32_t type, uint32_t id, uint16_t language,
                               const std::vector<ResourceEntry>& resources)
{
    const ResourceEntry* any = nullptr;
    for (const ResourceEntry& e : resources) {
        if (!e.isType(type) || e.name.isNamed() || e.name.id != id || !e.data)
            continue;
        if (e.language == language)
            return &e;
        if (!any)
            any = &e;
    }
    return any;
}

} // namespace

Result<std::string> bitmapFileBytes(ByteView dib)
{
    const auto damaged = [] { return Failure(ErrorKind::Malformed, "The bitmap's header is damaged"); };
    const auto headerSize = dib.read<uint32_t>(0);
    if (!headerSize)
        return damaged();
    uint64_t palette = 0;
    // The old 12-byte header has its bit count at 10 and palette entries of 3 bytes; the longer
    // headers have it at 14 and entries of 4 bytes.
    if (*headerSize == 12) {
        const auto bits = dib.read<uint16_t>(10);
        if (!bits)
            return damaged();
        palette = *bits <= 8 ? (uint64_t(1) << *bits) * 3 : 0;
    } else {
        const auto bits = dib.read<uint16_t>(14);
        const auto compression = dib.read<uint32_t>(16);
        const auto used = dib.read<uint32_t>(32);
        if (*headerSize < 40 || !bits || !compression || !used)
            return damaged();
        // A count of 0 means the full palette for the depth: 256 colours at 8 bits, none at 24.
        const uint64_t colours = *used ? *used : (*bits <= 8 ? uint64_t(1) << *bits : 0);
        palette = colours * 4;
        // Masks follow only the 40-byte header; longer headers hold them inside, where headerSize
        // already counts them.
        if (*headerSize == 40 && *compression == 3) // the three colour masks follow the header
            palette += 12;
        else if (*headerSize == 40 && *compression == 6)
            palette += 16;
    }
    const uint64_t pixels = uint64_t(*headerSize) + palette;
    // The sum is 64 bits wide, so a huge header size or colour count fails here instead of
    // wrapping. The second test leaves room for the 14 bytes of the file header in a 32-bit size.
    if (pixels > dib.size() || dib.size() > 0xFFFFFFFFu - 14)
        return damaged();
    std::string out;
    out.reserve(static_cast<size_t>(dib.size()) + 14);
    out += "BM";
    put32(out, static_cast<uint32_t>(dib.size() + 14));
    put32(out, 0);
    // For 8 bits and a full palette the pixels start at 14 + 40 + 1024 = 1078.
    put32(out, static_cast<uint32_t>(pixels + 14));
    out += dib.chars();
    return out;
}

Result<std::string> iconFileBytes(const ResourceEntry& group, const std::vector<ResourceEntry>& resources)
{
    const bool cursor = group.isType(ResourceGroupCursor);
    const char* kind = cursor ? "cursor" : "icon";
    if (!group.data)
        return Failure(ErrorKind::Malformed, std::string("The data of the ") + kind + " group lies outside the file");
    const ByteView dir = *group.data;
    const auto count = dir.read<uint16_t>(4);
    // A group entry takes 14 bytes and ends in a 2-byte image number; the file's entry takes 16
    // and ends in a 4-byte offset. This check covers the dir.readAt calls in both loops below.
    if (!count || !dir.has(6, uint64_t(*count) * 14))
        return Failure(ErrorKind::Malformed, std::string("The ") + kind + " group is damaged");
    struct Image {
        ByteView bytes;
        uint64_t entry;
    };
    // The first pass finds and measures all images, so a missing one or an excessive total fails
    // before any output is built.
    std::vector<Image> images;
    uint64_t size = 6 + uint64_t(*count) * 16;
    for (uint32_t i = 0; i < *count; ++i) {
        const uint64_t e = 6 + uint64_t(i) * 14;
        const uint16_t id = dir.readAt<uint16_t>(e + 12);
        const ResourceEntry* image = findImage(cursor ? ResourceCursor : ResourceIcon, id, group.language, resources);
        if (!image)
            return Failure(ErrorKind::NotFound, std::string("The ") + kind + " group names image " +
                                                    std::to_string(id) + ", which is missing");
        ByteView bytes = *image->data;
        if (cursor) {
            // A cursor image starts with its hot spot, two 16-bit values, which the file keeps in
            // the directory entry instead. Without the size test the length for a shorter image
            // would come out below zero.
            const auto rest = bytes.sub(4, bytes.size() < 4 ? 0 : bytes.size() - 4);
            if (!rest)
                return Failure(ErrorKind::Malformed, "The cursor image " + std::to_string(id) + " is damaged");
            bytes = *rest;
        }
        images.push_back({bytes, e});
        size += bytes.size();
    }
    if (size > 0xFFFFFFFFu)
        return Failure(ErrorKind::Malformed, std::string("The ") + kind + " group is too large");
    std::string out;
    out.reserve(static_cast<size_t>(size));
    put16(out, 0);
    put16(out, cursor ? 2 : 1);
    put16(out, *count);
    // The images follow the directory without gaps: two of 1000 and 2000 bytes lie at 38 and 1038.
    // The limit on size above keeps this sum from wrapping.
    uint32_t offset = 6 + uint32_t(*count) * 16;
    for (size_t i = 0; i < images.size(); ++i) {
        const uint64_t e = images[i].entry;
        if (cursor) {
            // The group gives u16 width and u16 height (twice the cursor's,
            // for the mask); the file gives bytes and the hot spot.
            const ResourceEntry* image =
                findImage(ResourceCursor, dir.readAt<uint16_t>(e + 12), group.language, resources);
            // The same lookup as in the first pass, so it finds the same entry; it is repeated
            // because images[i].bytes no longer has the hot spot.
            const ByteView hot = *image->data;
            out += static_cast<char>(dir.readAt<uint16_t>(e) & 0xFF);
            out += static_cast<char>((dir.readAt<uint16_t>(e + 2) / 2) & 0xFF);
            out += '\0';
            out += '\0';
            put16(out, hot.readAt<uint16_t>(0));
            put16(out, hot.readAt<uint16_t>(2));
        } else {
            // The first 8 bytes, from width to bit count, are laid out alike in the group and in
            // the file.
            out.append(dir.chars().substr(static_cast<size_t>(e), 8));
        }
        // Takes the length of the bytes found, not the size the group states, so directory and
        // data agree.
        put32(out, static_cast<uint32_t>(images[i].bytes.size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(images[i].bytes.size());
    }
    // Must keep the order in which the offsets were given out.
    for (const Image& image : images)
        out += image.bytes.chars();
    return out;
}

Result<std::string> singleIconFileBytes(ByteView image)
{
    // At least 16 bytes let the bit count at 14 be read below without a further check; the upper
    // limit leaves room for the 22 bytes written in front.
    if (image.size() < 16 || image.size() > 0xFFFFFFFFu - 22)
        return Failure(ErrorKind::Malformed, "The icon image is damaged");
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    if (image.chars().substr(0, 4) == "\x89PNG" && image.size() >= 24) {
        // The PNG header's big-endian width and height.
        const auto be = [&](uint64_t off) {
            return (uint32_t(image.readAt<uint8_t>(off)) << 24) | (uint32_t(image.readAt<uint8_t>(off + 1)) << 16) |
                   (uint32_t(image.readAt<uint8_t>(off + 2)) << 8) | image.readAt<uint8_t>(off + 3);
        };
        width = be(16);
        height = be(20);
        bits = 32;
    } else if (const auto w = image.read<int32_t>(4), h = image.read<int32_t>(8); w && h) {
        width = static_cast<uint32_t>(*w);
        height = static_cast<uint32_t>(*h) / 2; // the DIB counts the mask's rows too
        bits = image.readAt<uint16_t>(14);
    }
    std::string out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // The field is one byte wide, and 0 stands for 256, so a 256-pixel icon gets 0 and a 48-pixel
    // one 48.
    out += static_cast<char>(width >= 256 ? 0 : width);
    out += static_cast<char>(height >= 256 ? 0 : height);
    out += '\0';
    out += '\0';
    put16(out, 1);
    put16(out, bits & 0xFFFF);
    put32(out, static_cast<uint32_t>(image.size()));
    // The image starts right after the 6-byte header and the one 16-byte entry.
    put32(out, 22);
    out += image.chars();
    return out;
}

} // namespace quillon
