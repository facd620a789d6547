#include "package/PackageInfo.h"

#include "platform/PeImage.h"
#include "platform/PositionedFile.h"
#include "platform/WholeFile.h"

namespace quillon {

UnitFlagSet unitFlagSetFromByte(uint8_t f)
{
    UnitFlagSet s = 0;
    if (f & 0x01)
        s |= 1 << 0;
    if (f & 0x02)
        s |= 1 << 1;
    if (f & 0x04)
        s |= 1 << 2;
    if (f & 0x08)
        s |= 1 << 3;
    if (f & 0x10)
        s |= 1 << 4;
    if (f & 0x06)
        s |= 1 << 5;
    return s;
}

PackageTypeSet packageTypeFromFlags(uint32_t flags)
{
    PackageTypeSet s = (flags & PackageFlag::NeverBuild) ? 8 : 4;
    if (flags & PackageFlag::DesignOnly)
        s |= 1;
    if (flags & PackageFlag::RunOnly)
        s |= 2;
    s |= 16;
    if (!(flags & PackageFlag::ModuleTypeMask))
        s |= 32;
    if (flags & PackageFlag::PackageModule)
        s |= 128;
    if (flags & PackageFlag::LibraryModule)
        s |= 64;
    return s;
}

const char* producerText(PackageProducer producer)
{
    switch (producer) {
    case PackageProducer::PreDelphi4:
        return "pre-Delphi 4";
    case PackageProducer::Undefined:
        break;
    case PackageProducer::CppBuilder:
        return "C++Builder";
    case PackageProducer::Delphi:
        return "Delphi";
    }
    return "undefined";
}

const char* consumerText(PackageConsumer consumer)
{
    switch (consumer) {
    case PackageConsumer::Compatibility:
        return "compatibility";
    case PackageConsumer::Delphi:
        return "Delphi";
    case PackageConsumer::CppBuilder:
        return "C++Builder";
    case PackageConsumer::Undefined:
        break;
    }
    return "undefined";
}

namespace {

constexpr uint64_t kMaxNameLength = 256;

// A name as a compiler writes it: at least one byte, none of them a
// control byte. Zero padding or stray bytes after the units are no name.
bool isNameText(std::string_view s)
{
    if (s.empty() || s.size() > kMaxNameLength)
        return false;
    for (char c : s) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return false;
    }
    return true;
}

// The name at off (up to its NUL, or to the end of the data when the NUL is
// missing), at most 256 bytes of it; next is the offset after the NUL.
bool readName(ByteView data, uint64_t off, std::string_view& name, uint64_t& next)
{
    const auto s = data.cstr(off);
    if (!s || !s->terminated)
        return false;
    name = s->text.substr(0, std::min<size_t>(s->text.size(), kMaxNameLength));
    next = off + s->text.size() + 1;
    return true;
}

} // namespace

Result<PackageInfoTable> parsePackageInfo(ByteView data)
{
    PackageInfoTable t;
    const auto flags = data.read<uint32_t>(0);
    if (!flags)
        return Failure(ErrorKind::Malformed, "The package information table is shorter than its flags");
    t.flags = *flags;
    uint64_t off = 4;
    const auto nReq = data.read<int32_t>(off);
    if (!nReq) {
        t.truncated = true;
        return t;
    }
    off += 4;
    for (int32_t i = 0; i < *nReq; ++i) {
        std::string_view name;
        uint64_t next = 0;
        if (!data.has(off, 1) || !readName(data, off + 1, name, next)) {
            t.truncated = true;
            return t;
        }
        t.required.push_back(name);
        off = next;
    }
    const auto nUnits = data.read<int32_t>(off);
    if (!nUnits) {
        t.truncated = true;
        return t;
    }
    off += 4;
    for (int32_t i = 0; i < *nUnits; ++i) {
        std::string_view name;
        uint64_t next = 0;
        if (!data.has(off, 2) || !readName(data, off + 2, name, next)) {
            t.truncated = true;
            return t;
        }
        t.contains.push_back({name, data.readAt<uint8_t>(off)});
        off = next;
    }
    // Delphi 4 and later: the package's own name, when the module is a
    // package (hash byte, name, NUL).
    if ((t.flags & PackageFlag::ModuleTypeMask) == PackageFlag::PackageModule && data.has(off, 2)) {
        const auto s = data.cstr(off + 1, kMaxNameLength + 1);
        if (s && s->terminated && isNameText(s->text))
            t.ownName = s->text;
    }
    return t;
}

PackageTypeSet packageTypeOf(const std::string& fileName)
{
    // Only the headers, the resource directory path and the first bytes of
    // the table are read, not the whole file: the probe runs once per file
    // when a folder or the system list is filled.
    auto file = PositionedFile::open(fileName, WholeFile::MaxSize);
    if (!file)
        return 0;
    const auto image = PeImage::parseHeaders(**file);
    if (!image)
        return 0;
    const auto res = image->findResource(**file, PeImage::RT_RCDATA, "PACKAGEINFO", 4);
    if (!res)
        return 0;
    const auto flags = res->read<uint32_t>(0);
    if (!flags)
        return 0;
    return packageTypeFromFlags(*flags);
}

} // namespace quillon
