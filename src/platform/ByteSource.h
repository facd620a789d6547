#pragma once
// Where a reader gets the bytes of a file: either bytes already in memory or
// ranges read from the file on demand. A reader asks for exactly the range it
// needs; the answer is nullopt when the range does not lie inside the file.
// A returned view stays valid as long as the source lives.

#include "util/ByteView.h"

#include <cstdint>
#include <optional>

namespace quillon {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Exactly len bytes at off, or nullopt.
    virtual std::optional<ByteView> bytes(uint64_t off, uint64_t len) const = 0;
    bool has(uint64_t off, uint64_t len) const { return len <= size() && off <= size() - len; }
};

// Bytes that are already in memory (owned by the caller).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(ByteView view) : m_view(view) {}
    uint64_t size() const override { return m_view.size(); }
    std::optional<ByteView> bytes(uint64_t off, uint64_t len) const override { return m_view.sub(off, len); }

private:
    ByteView m_view;
};

} // namespace quillon
