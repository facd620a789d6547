/*
 * Reads file metadata through stat and statx, for regular files only. readFileFacts checks the
 * path, opens it and then asks the descriptor, so its facts all describe the one opened file.
 * isRegularFile needs just the path.
 */
#include "platform/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

FileTime fromStatx(const statx_timestamp& t)
{
    return FileTime{t.tv_sec, t.tv_nsec};
}

} // namespace

std::optional<PackageFileFacts> readFileFacts(const std::string& path)
{
    // Only regular files are opened: opening a device or a pipe may wait or
    // have effects of its own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // The path may change after the check above; O_NONBLOCK keeps a pipe put there from blocking
    // the open, and the second type check turns it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct statx sx {};
    const int r = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx);
    ::close(fd);
    if (r != 0 || !S_ISREG(sx.stx_mode))
        return std::nullopt;
    PackageFileFacts f;
    f.size = sx.stx_size;
    f.modified = fromStatx(sx.stx_mtime);
    f.created = (sx.stx_mask & STATX_BTIME) ? fromStatx(sx.stx_btime) : fromStatx(sx.stx_ctime);
    f.lastAccess = fromStatx(sx.stx_atime);
    f.links = sx.stx_nlink;
    return f;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace quillon
