#pragma once
// Internal to the classes library: checked reads of a package's image by
// RVA, and addresses turned into RVAs. Every read goes through the image's
// checked RVA views and fails (nullopt) rather than read outside the file.

#include "platform/PeImage.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon::classes {

class ClassBytes {
public:
    ClassBytes(const PeImage& image, uint32_t pointerSize) : m_image(image), m_pointerSize(pointerSize) {}

    uint32_t pointerSize() const { return m_pointerSize; }

    template <class T>
    std::optional<T> at(uint64_t rva) const
    {
        if (rva > UINT32_MAX)
            return std::nullopt;
        const auto v = m_image.rvaRange(static_cast<uint32_t>(rva), sizeof(T));
        if (!v)
            return std::nullopt;
        return v->readAt<T>(0);
    }
    std::optional<uint64_t> pointer(uint64_t rva) const
    {
        if (m_pointerSize == 8)
            return at<uint64_t>(rva);
        const auto v = at<uint32_t>(rva);
        return v ? std::optional<uint64_t>(*v) : std::nullopt;
    }
    // A length byte and that many bytes.
    std::optional<std::string_view> shortString(uint64_t rva) const
    {
        const auto len = at<uint8_t>(rva);
        if (!len || rva + 1 > UINT32_MAX)
            return std::nullopt;
        const auto v = m_image.rvaRange(static_cast<uint32_t>(rva + 1), *len);
        if (!v)
            return std::nullopt;
        return v->chars();
    }
    // The RVA of an address at the image base; nullopt when it lies below
    // the base or more than 4 GB above it.
    std::optional<uint32_t> rvaOf(uint64_t address) const
    {
        const uint64_t base = m_image.imageBase();
        if (address < base || address - base > UINT32_MAX)
            return std::nullopt;
        return static_cast<uint32_t>(address - base);
    }
    uint64_t addressOf(uint32_t rva) const { return m_image.imageBase() + rva; }

private:
    const PeImage& m_image;
    uint32_t m_pointerSize;
};

// Reads fields one after the other from an RVA. The first read that does
// not fit marks the cursor failed and remembers where; later reads give 0.
class ClassCursor {
public:
    ClassCursor(const ClassBytes& bytes, uint64_t rva) : m_bytes(bytes), m_rva(rva) {}

    bool ok() const { return !m_failedAt; }
    uint64_t failedAt() const { return m_failedAt.value_or(m_rva); }
    uint64_t rva() const { return m_rva; }
    void skip(uint64_t n) { m_rva += n; }

    template <class T>
    T read()
    {
        if (m_failedAt)
            return T{};
        const auto v = m_bytes.at<T>(m_rva);
        if (!v) {
            m_failedAt = m_rva;
            return T{};
        }
        m_rva += sizeof(T);
        return *v;
    }
    uint64_t pointer()
    {
        if (m_bytes.pointerSize() == 8)
            return read<uint64_t>();
        return read<uint32_t>();
    }
    std::string_view shortString()
    {
        if (m_failedAt)
            return {};
        const auto s = m_bytes.shortString(m_rva);
        if (!s) {
            m_failedAt = m_rva;
            return {};
        }
        m_rva += 1 + s->size();
        return *s;
    }

private:
    const ClassBytes& m_bytes;
    uint64_t m_rva;
    std::optional<uint64_t> m_failedAt;
};

} // namespace quillon::classes
