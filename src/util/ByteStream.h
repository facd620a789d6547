#pragma once
// A read cursor over bytes that someone else owns, for readers that walk a
// file record by record. The position may be set anywhere (even before the
// start or past the end, as offsets read from a damaged file can point
// there); a read that does not fit fails, reads nothing and marks the stream
// as ended, so a reader can stop at the first short read and keep what it
// had. Nothing is ever read outside the bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

namespace quillon {

class ByteStream {
public:
    ByteStream() = default;
    explicit ByteStream(std::string_view bytes) : m_bytes(bytes) {}

    int64_t size() const { return static_cast<int64_t>(m_bytes.size()); }
    int64_t position() const { return m_pos; }
    void seek(int64_t position) { m_pos = position; }

    // True once a read has asked for bytes that are not there.
    bool ended() const { return m_ended; }

    // Bytes left from the position (0 when it is outside the bytes).
    int64_t remaining() const { return (m_pos < 0 || m_pos > size()) ? 0 : size() - m_pos; }

    bool readByte(uint8_t& b)
    {
        if (remaining() < 1)
            return fail();
        b = static_cast<uint8_t>(m_bytes[static_cast<size_t>(m_pos)]);
        ++m_pos;
        return true;
    }

    // All n bytes or none.
    bool read(void* into, size_t n)
    {
        if (static_cast<uint64_t>(remaining()) < n)
            return fail();
        if (n)
            std::memcpy(into, m_bytes.data() + m_pos, n);
        m_pos += static_cast<int64_t>(n);
        return true;
    }

    // A little-endian field.
    template <class T>
    std::optional<T> read()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T v;
        if (!read(&v, sizeof v))
            return std::nullopt;
        return v;
    }

    // The bytes from the position to the end, without moving.
    std::string_view rest() const
    {
        const int64_t n = remaining();
        return n ? m_bytes.substr(static_cast<size_t>(m_pos), static_cast<size_t>(n)) : std::string_view();
    }

    // Moves by n bytes that the caller has looked at through rest().
    void skip(int64_t n) { m_pos += n; }

    // Marks the stream as ended after the caller ran out of bytes in rest().
    bool fail()
    {
        m_ended = true;
        return false;
    }

private:
    std::string_view m_bytes;
    int64_t m_pos = 0;
    bool m_ended = false;
};

} // namespace quillon
