#pragma once
// A read cursor for readers that walk a file record by record. The position
// may be set anywhere (even before the start or past the end, as offsets read
// from a damaged file can point there); a read that does not fit fails, reads
// nothing and marks the stream as ended, so a reader can stop at the first
// short read and keep what it had. Nothing is ever read outside the bytes.
//
// The bytes are either in memory already, owned by someone else, or come
// piecewise from a source (a file read at offsets). A stream over a source
// holds only a window of the bytes at a time, so a walk that jumps through a
// huge file by stored offsets touches only the parts it reads. rest() shows
// the window from the position: a reader that looks at rest() first asks for
// what it needs with load() or loadToZero(). Over bytes in memory both do
// nothing and rest() is everything from the position to the end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quillon {

class ByteStream {
public:
    // Fills into with up to n bytes from offset off and returns how many it
    // gave. Fewer than n means the bytes end there (also when the file was
    // shortened or can no longer be read).
    using Source = std::function<size_t(int64_t off, char* into, size_t n)>;
    // Bytes read from a source at a time.
    static constexpr size_t DefaultChunk = size_t{64} * 1024;

    ByteStream() = default;
    explicit ByteStream(std::string_view bytes) : m_bytes(bytes), m_size(static_cast<int64_t>(bytes.size())) {}
    ByteStream(int64_t size, Source source, size_t chunk = DefaultChunk)
        : m_size(std::max<int64_t>(size, 0)), m_source(std::move(source)), m_chunk(std::max<size_t>(chunk, 1))
    {}

    int64_t size() const { return m_size; }
    int64_t position() const { return m_pos; }
    void seek(int64_t position) { m_pos = position; }

    // True once a read has asked for bytes that are not there.
    bool ended() const { return m_ended; }

    // Bytes left from the position (0 when it is outside the bytes).
    int64_t remaining() const { return (m_pos < 0 || m_pos > m_size) ? 0 : m_size - m_pos; }

    // Makes rest() hold the n bytes from the position, or as many of them as
    // there are; true when all n are there. n is the size of one field or
    // counted name, so it is small.
    bool load(uint64_t n)
    {
        if (n == 0)
            return true;
        if (!m_source || windowHolds(n))
            return static_cast<uint64_t>(remaining()) >= n;
        const uint64_t want = std::min<uint64_t>(n, static_cast<uint64_t>(remaining()));
        if (want == 0)
            return false;
        fillWindow(std::max<uint64_t>(want, m_chunk));
        return windowHolds(n);
    }

    // Makes rest() hold the bytes from the position up to and including the
    // next zero byte, or, when there is none before the end, the bytes up to
    // the end. Over a source the second case holds at most one chunk: a
    // name without its zero is never kept, and reading the rest of a huge
    // file into memory for it would cost as much as the file.
    void loadToZero()
    {
        if (!m_source || m_pos < 0 || m_pos >= m_size)
            return;
        if (restHasZero())
            return;
        fillWindow(m_chunk);
        if (restHasZero() || m_pos + static_cast<int64_t>(rest().size()) >= m_size)
            return;
        // A name longer than a chunk: find its zero without holding what
        // lies before it, then read exactly the name.
        std::string scratch(m_chunk, '\0');
        int64_t off = m_pos + static_cast<int64_t>(rest().size());
        while (off < m_size) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(m_size - off, static_cast<int64_t>(m_chunk)));
            const size_t got = m_source(off, scratch.data(), want);
            if (got == 0) {
                m_size = off;
                return;
            }
            if (const void* zero = std::memchr(scratch.data(), 0, got)) {
                const int64_t end = off + (static_cast<const char*>(zero) - scratch.data()) + 1;
                fillWindow(static_cast<uint64_t>(end - m_pos));
                return;
            }
            off += static_cast<int64_t>(got);
        }
    }

    bool readByte(uint8_t& b)
    {
        if (!load(1))
            return fail();
        b = static_cast<uint8_t>(rest()[0]);
        ++m_pos;
        return true;
    }

    // All n bytes or none.
    bool read(void* into, size_t n)
    {
        if (!load(n))
            return fail();
        if (n)
            std::memcpy(into, rest().data(), n);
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

    // The bytes from the position to the end of what is at hand, without
    // moving (see load()).
    std::string_view rest() const
    {
        const std::string_view w = window();
        if (m_pos < m_base || m_pos - m_base > static_cast<int64_t>(w.size()))
            return {};
        return w.substr(static_cast<size_t>(m_pos - m_base));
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
    std::string_view window() const { return m_source ? std::string_view(m_buffer) : m_bytes; }

    // The window holds [position, position + n), n > 0.
    bool windowHolds(uint64_t n) const { return static_cast<uint64_t>(rest().size()) >= n; }

    // rest() holds a zero byte.
    bool restHasZero() const
    {
        const std::string_view r = rest();
        return !r.empty() && std::memchr(r.data(), 0, r.size()) != nullptr;
    }

    // Reads up to n bytes from the position (inside the bytes) into the
    // window. A short read means the bytes end there.
    void fillWindow(uint64_t n)
    {
        const size_t len = static_cast<size_t>(std::min<uint64_t>(n, static_cast<uint64_t>(m_size - m_pos)));
        // Give back the memory of an earlier long name.
        if (len <= m_chunk && m_buffer.capacity() > 4 * m_chunk)
            std::string().swap(m_buffer);
        m_buffer.resize(len);
        m_base = m_pos;
        const size_t got = len ? m_source(m_pos, m_buffer.data(), len) : 0;
        if (got < len) {
            m_buffer.resize(got);
            m_size = m_pos + static_cast<int64_t>(got);
        }
    }

    std::string_view m_bytes; // bytes in memory
    int64_t m_size = 0;
    Source m_source; // or bytes from a source,
    size_t m_chunk = DefaultChunk;
    std::string m_buffer; // of which the window is held here,
    int64_t m_base = 0;   // starting at this offset
    int64_t m_pos = 0;
    bool m_ended = false;
};

} // namespace quillon
