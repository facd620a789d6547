#pragma once
// A whole file mapped read-only into memory. The mapping is private and never
// written; it is released when the object goes. An empty file is a valid,
// empty mapping.

#include "util/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillon {

class MappedFile {
public:
    // Fails with the system's text for the error (e.g. "Permission denied"),
    // or "Is a directory" for a folder.
    static Result<std::unique_ptr<MappedFile>> open(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }

private:
    MappedFile(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    const uint8_t* m_data;
    size_t m_size;
};

} // namespace quillon
