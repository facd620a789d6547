#pragma once
// A whole file read into memory once, when it is opened. The bytes are our
// own copy: whatever happens to the file on disk afterwards (another program
// shortens, rewrites or deletes it) leaves them as they were read, so a
// reader can never fault on a page that vanished under it. An empty file
// gives an empty buffer. The read is the program's one whole-file read
// (platform/ReadableFile.h), bounded at MaxSize.

#include "platform/ReadableFile.h"
#include "util/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quillon {

class WholeFile {
public:
    // Files larger than this are refused rather than read: no package or
    // resource file comes near it, and reading it would take as much memory.
    static constexpr uint64_t MaxSize = uint64_t(1) << 30;

    // Fails with the system's text for the error (e.g. "Permission denied"),
    // "Is a directory" for a folder, "The file is not a regular file" for a
    // pipe or device, and "The file is too large (more than 1 GiB)".
    static Result<std::unique_ptr<WholeFile>> open(const std::string& path);
    ~WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    const uint8_t* data() const { return m_bytes.data.get(); }
    size_t size() const { return m_bytes.size; }

private:
    explicit WholeFile(FileBytes bytes) : m_bytes(std::move(bytes)) {}
    FileBytes m_bytes;
};

} // namespace quillon
