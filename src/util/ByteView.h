#pragma once
// A bounds-checked window on bytes that someone else owns (normally a file
// read into memory). Every read states its offset and length and fails, rather than
// reading outside the window, when they do not fit. Little-endian fields are
// decoded through memcpy; file memory is never cast to a structure.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace quillon {

static_assert(std::endian::native == std::endian::little, "the readers decode little-endian fields natively");

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, uint64_t size) : m_data(data), m_size(size) {}

    const uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // Overflow-safe: true when [off, off + len) lies inside the view.
    bool has(uint64_t off, uint64_t len) const { return len <= m_size && off <= m_size - len; }

    template <class T>
    std::optional<T> read(uint64_t off) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!has(off, sizeof(T)))
            return std::nullopt;
        T v;
        std::memcpy(&v, m_data + off, sizeof(T));
        return v;
    }

    // Unchecked read for loops whose range was checked once beforehand.
    template <class T>
    T readAt(uint64_t off) const
    {
        T v;
        std::memcpy(&v, m_data + off, sizeof(T));
        return v;
    }

    std::optional<ByteView> sub(uint64_t off, uint64_t len) const
    {
        if (!has(off, len))
            return std::nullopt;
        return ByteView(m_data + off, len);
    }

    // The bytes from off up to the first NUL, looking at no more than max
    // bytes and never past the end. terminated tells whether a NUL was found.
    struct CString {
        std::string_view text;
        bool terminated = false;
    };
    std::optional<CString> cstr(uint64_t off, uint64_t max = UINT64_MAX) const
    {
        if (off > m_size)
            return std::nullopt;
        uint64_t avail = m_size - off;
        if (max < avail)
            avail = max;
        if (avail == 0) // also keeps a null data pointer away from memchr
            return CString{};
        const char* p = reinterpret_cast<const char*>(m_data + off);
        const void* nul = std::memchr(p, 0, static_cast<size_t>(avail));
        if (nul)
            return CString{std::string_view(p, static_cast<size_t>(static_cast<const char*>(nul) - p)), true};
        return CString{std::string_view(p, static_cast<size_t>(avail)), false};
    }

    std::string_view chars() const { return {reinterpret_cast<const char*>(m_data), static_cast<size_t>(m_size)}; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

} // namespace quillon
