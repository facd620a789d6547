#pragma once
// A read cursor for readers that walk a file record by record. The position
// may be set anywhere (even before the start or past the end, as offsets read
// from a damaged file can point there); a read that does not fit fails, reads
// nothing and marks the stream as ended, so a reader can stop at the first
// short read and keep what it had. Every access goes through a ByteView and
// its overflow-safe range check, so nothing is ever read outside the bytes.
//
// The view is either all the bytes, in memory already and owned by someone
// else, or a window on bytes that come piecewise from a source (a file read
// at offsets). A stream over a source holds only one window at a time, so a
// walk that jumps through a huge file by stored offsets touches only the
// parts it reads. rest() shows the view from the position: a reader that
// looks at rest() first asks for what it needs with load() or loadToZero().
// Over bytes in memory both do nothing and rest() is everything from the
// position to the end.

#include "util/ByteView.h"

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
    // The longest zero-terminated name loadToZero() reads over a source; a
    // longer one counts as a name without its zero, so that a damaged file
    // cannot make the window as large as itself.
    static constexpr int64_t MaxNameLength = int64_t{1} << 20;

    ByteStream() = default;
    explicit ByteStream(std::string_view bytes) : m_view(viewOf(bytes)), m_size(static_cast<int64_t>(bytes.size())) {}
    explicit ByteStream(ByteView bytes) : m_view(bytes), m_size(static_cast<int64_t>(bytes.size())) {}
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
        if (n == 0 || viewHolds(n))
            return true;
        if (!m_source)
            return false;
        const uint64_t want = std::min<uint64_t>(n, static_cast<uint64_t>(remaining()));
        if (want == 0)
            return false;
        fillWindow(std::max<uint64_t>(want, m_chunk));
        return viewHolds(n);
    }

    // Makes rest() hold the bytes from the position up to and including the
    // next zero byte, or, when there is none before the end, the bytes up to
    // the end. Over a source the second case holds at most one chunk: a
    // name without its zero is never kept, and reading the rest of a huge
    // file into memory for it would cost as much as the file. Nor is a zero
    // looked for further than MaxNameLength bytes on.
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
        const int64_t scanEnd = std::min(m_size, m_pos + MaxNameLength + 1); // the name and its zero
        while (off < scanEnd) {
            const size_t want = static_cast<size_t>(std::min<int64_t>(scanEnd - off, static_cast<int64_t>(m_chunk)));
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
        b = *at(1).data();
        ++m_pos;
        return true;
    }

    // All n bytes or none.
    bool read(void* into, size_t n)
    {
        if (!load(n))
            return fail();
        if (n)
            std::memcpy(into, at(n).data(), n);
        m_pos += static_cast<int64_t>(n);
        return true;
    }

    // A little-endian field.
    template <class T>
    std::optional<T> read()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!load(sizeof(T))) {
            fail();
            return std::nullopt;
        }
        const std::optional<T> v = m_view.read<T>(relative());
        m_pos += static_cast<int64_t>(sizeof(T));
        return v;
    }

    // The bytes from the position to the end of what is at hand, without
    // moving (see load()).
    std::string_view rest() const
    {
        if (!inView())
            return {};
        const uint64_t rel = relative();
        return at(m_view.size() - rel).chars();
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
    static ByteView viewOf(std::string_view s)
    {
        return ByteView(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }

    // The position lies inside the view or at its end.
    bool inView() const { return m_pos >= m_base && m_view.has(static_cast<uint64_t>(m_pos - m_base), 0); }
    uint64_t relative() const { return static_cast<uint64_t>(m_pos - m_base); }

    // The view holds [position, position + n).
    bool viewHolds(uint64_t n) const { return inView() && m_view.has(relative(), n); }

    // The n bytes from the position, which the caller has checked are there.
    ByteView at(uint64_t n) const { return m_view.sub(relative(), n).value_or(ByteView()); }

    // rest() holds a zero byte.
    bool restHasZero() const
    {
        if (!inView())
            return false;
        const auto s = m_view.cstr(relative());
        return s && s->terminated;
    }

    // Reads up to n bytes from the position (inside the bytes) into the
    // window and makes the view show them. A short read means the bytes end
    // there.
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
        m_view = viewOf(m_buffer);
    }

    ByteView m_view;    // the bytes at hand: all of them, or the window
    int64_t m_base = 0; // the offset of the view's first byte
    int64_t m_size = 0;
    Source m_source; // where a window's bytes come from, if anywhere
    size_t m_chunk = DefaultChunk;
    std::string m_buffer; // a window's bytes
    int64_t m_pos = 0;
    bool m_ended = false;
};

} // namespace quillon
