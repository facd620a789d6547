#pragma once
// The one way this program opens and reads a file it only looks at: a
// regular file opened read-only (a FIFO never blocks the open), its facts
// taken once from the open descriptor, and a whole-file read that stops at a
// size limit. Package files, resource files and registry hives all come in
// through here; each caller words the reasons for its own users.

#include "util/Result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace quillon {

// Why a file could not be read.
struct ReadProblem {
    enum Kind : uint8_t {
        System,     // the system refused; errorNumber says why
        Folder,     // a directory
        NotRegular, // a pipe, socket or device
        TooLarge,   // more bytes than the caller's limit
    };
    Kind kind = System;
    int errorNumber = 0; // for System
};

// Bytes read from a file, in a buffer that is not cleared before the read
// fills it (a package can be large; clearing would cost as much again).
// Large buffers are placed on 2 MiB boundaries and offered the system's
// large pages: filling a fresh buffer of a few megabytes page by page costs
// more than the copy from the file itself.
struct FileBlockFree {
    void operator()(uint8_t* p) const noexcept;
};
using FileBlock = std::unique_ptr<uint8_t[], FileBlockFree>;
// A buffer of n bytes, or null when there is no memory for it.
FileBlock allocateFileBlock(size_t n);

struct FileBytes {
    FileBlock data;
    size_t size = 0;
};

// The failure as the package readers word it, of kind FileAccess: the
// system's text ("No such file or directory", "Is a directory"), "The file
// is not a regular file", or tooLarge.
Failure readFailure(const ReadProblem& problem, const std::string& path, const char* tooLarge);

class ReadableFile {
public:
    // Opens path for reading. Fails with System (ENOENT, EACCES, ...).
    static std::optional<ReadableFile> open(const std::string& path, ReadProblem& problem);
    // Takes over an open descriptor (closed by this object).
    explicit ReadableFile(int fd) : m_fd(fd) {}
    ReadableFile(ReadableFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    ReadableFile& operator=(ReadableFile&&) = delete;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;
    ~ReadableFile();

    int fd() const { return m_fd; }
    // Gives the descriptor up to the caller.
    int release();

    // The file's facts now; refuses a folder, a non-regular file and one
    // larger than maxSize.
    static std::optional<ReadProblem> check(int fd, uint64_t maxSize, struct stat& facts);

    // Reads the whole file from its start to its end into out, refusing a
    // file that is not regular or holds more than maxSize bytes. The file may
    // change meanwhile: a shortened file gives what it still holds, a grown
    // one is read to its new end while it stays within the limit. facts
    // (when given) receive the file's facts from before the read.
    static std::optional<ReadProblem> readAll(int fd, uint64_t maxSize, std::string& out, struct stat* facts = nullptr);
    static std::optional<ReadProblem> readAll(int fd, uint64_t maxSize, FileBytes& out, struct stat* facts = nullptr);

private:
    int m_fd = -1;
};

} // namespace quillon
