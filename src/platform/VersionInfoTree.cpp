#include "platform/VersionInfoTree.h"

#include "util/Utf16Text.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;

uint64_t align4(uint64_t v)
{
    return (v + 3) & ~uint64_t(3);
}

// One node of the tree, as far as its parent's bytes allow.
struct Node {
    uint64_t start = 0;
    uint64_t end = 0; // the node's own length cut to its parent's end
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::string key;
    uint64_t valueStart = 0;
    uint64_t childrenStart = 0;
};

// Reads the node at off inside [off, limit); nullopt when no header fits
// or the node is too short to hold one.
std::optional<Node> readNode(ByteView data, uint64_t off, uint64_t limit)
{
    if (limit > data.size() || off > limit || limit - off < 6)
        return std::nullopt;
    Node n;
    n.start = off;
    const uint16_t length = data.readAt<uint16_t>(off);
    if (length < 6)
        return std::nullopt;
    n.end = std::min<uint64_t>(off + length, limit);
    n.valueLength = data.readAt<uint16_t>(off + 2);
    n.type = data.readAt<uint16_t>(off + 4);
    uint64_t p = off + 6;
    while (p + 2 <= n.end && data.readAt<uint16_t>(p) != 0)
        p += 2;
    n.key = utf16BytesToUtf8(*data.sub(off + 6, p - (off + 6)));
    n.valueStart = std::min(align4(p + 2), n.end);
    // A text value's length counts characters, a binary one's bytes.
    const uint64_t valueBytes = n.type == 1 ? uint64_t(n.valueLength) * 2 : n.valueLength;
    n.childrenStart = std::min(align4(n.valueStart + valueBytes), n.end);
    return n;
}

// Calls each(child) for every child of parent, in order.
template <class F>
void forEachChild(ByteView data, const Node& parent, F&& each)
{
    uint64_t off = parent.childrenStart;
    while (off < parent.end) {
        const auto child = readNode(data, off, parent.end);
        if (!child)
            return;
        each(*child);
        off = align4(child->end);
        if (off <= child->start) // cannot happen with length >= 6; kept as the loop's guard
            return;
    }
}

// A text value: from the value's start up to the node's end, cut at the
// first NUL.
std::string textValue(ByteView data, const Node& n)
{
    uint64_t p = n.valueStart;
    while (p + 2 <= n.end && data.readAt<uint16_t>(p) != 0)
        p += 2;
    return utf16BytesToUtf8(*data.sub(n.valueStart, p - n.valueStart));
}

} // namespace

std::string versionNumberText(uint32_t ms, uint32_t ls)
{
    return std::to_string(ms >> 16) + '.' + std::to_string(ms & 0xFFFF) + '.' + std::to_string(ls >> 16) + '.' +
           std::to_string(ls & 0xFFFF);
}

std::string FixedVersion::fileVersion() const
{
    return versionNumberText(fileVersionMs, fileVersionLs);
}

std::string FixedVersion::productVersion() const
{
    return versionNumberText(productVersionMs, productVersionLs);
}

const std::string* VersionStringTable::find(std::string_view name) const
{
    for (const VersionString& s : strings)
        if (s.name == name)
            return &s.value;
    return nullptr;
}

Result<VersionInfo> readVersionInfo(ByteView data)
{
    const auto root = readNode(data, 0, data.size());
    if (!root || root->key != "VS_VERSION_INFO")
        return Failure(ErrorKind::Malformed, "The version information is damaged").atOffset(0);
    VersionInfo info;
    if (root->valueLength >= 52) {
        if (const auto fixed = data.sub(root->valueStart, 52);
            fixed && root->valueStart + 52 <= root->end && fixed->readAt<uint32_t>(0) == kFixedSignature) {
            FixedVersion f;
            f.fileVersionMs = fixed->readAt<uint32_t>(8);
            f.fileVersionLs = fixed->readAt<uint32_t>(12);
            f.productVersionMs = fixed->readAt<uint32_t>(16);
            f.productVersionLs = fixed->readAt<uint32_t>(20);
            f.fileFlagsMask = fixed->readAt<uint32_t>(24);
            f.fileFlags = fixed->readAt<uint32_t>(28);
            f.fileOs = fixed->readAt<uint32_t>(32);
            f.fileType = fixed->readAt<uint32_t>(36);
            f.fileSubtype = fixed->readAt<uint32_t>(40);
            f.fileDate = (uint64_t(fixed->readAt<uint32_t>(44)) << 32) | fixed->readAt<uint32_t>(48);
            info.fixed = f;
        }
    }
    forEachChild(data, *root, [&](const Node& part) {
        if (part.key == "StringFileInfo") {
            forEachChild(data, part, [&](const Node& table) {
                VersionStringTable t;
                t.key = table.key;
                forEachChild(data, table, [&](const Node& s) { t.strings.push_back({s.key, textValue(data, s)}); });
                info.tables.push_back(std::move(t));
            });
        } else if (part.key == "VarFileInfo") {
            forEachChild(data, part, [&](const Node& var) {
                if (var.key != "Translation")
                    return;
                const uint64_t end = std::min<uint64_t>(var.valueStart + var.valueLength, var.end);
                for (uint64_t p = var.valueStart; p + 4 <= end; p += 4)
                    info.translations.push_back(data.readAt<uint32_t>(p));
            });
        }
    });
    return info;
}

} // namespace quillon
