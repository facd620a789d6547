#include "platform/RegistryHive.h"

#include "platform/ReadableFile.h"

#include "util/Error.h"
#include "util/SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quillon {

namespace {

// A hive larger than this is taken for damaged rather than read.
constexpr uint64_t kMaxHiveSize = uint64_t(512) << 20;
const char* const kTooLarge = "it is larger than 512 MB";
// How long a writer waits for another one to finish before it gives up.
constexpr std::chrono::seconds kLockPatience{5};

// The innermost HiveReuse of this thread, if any.
thread_local HiveReuse* t_reuse = nullptr;

RegistryHive::FileIdentity identityFromStat(const struct stat& st)
{
    RegistryHive::FileIdentity id;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = uint64_t(st.st_size);
    id.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

// Reads the whole file open as fd into out, from its start; an empty text
// when it worked, else why not (for the user).
std::string readWholeFile(int fd, std::string& out, RegistryHive::FileIdentity& id)
{
    struct stat st {};
    const auto problem = ReadableFile::readAll(fd, kMaxHiveSize, out, &st);
    if (!problem) {
        id = identityFromStat(st);
        return {};
    }
    switch (problem->kind) {
    case ReadProblem::Folder:
        return "it is a folder";
    case ReadProblem::NotRegular:
        return "it is not a plain file";
    case ReadProblem::TooLarge:
        return kTooLarge;
    case ReadProblem::System:
        break;
    }
    return std::strerror(problem->errorNumber);
}

std::string problemText(const std::string& path, const std::string& reason)
{
    return formatMessage("Cannot read the registry file %s: %s", {path, reason});
}

// Why a file that starts with these bytes, which the parser refused, is no
// registry file.
std::string notRegistryReason(std::string_view start)
{
    if (start.empty())
        return "it is empty";
    // What regedit exports: UTF-16 text after a byte-order mark.
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF")
        return "it is UTF-16 text, not a Wine registry file";
    return "it is not a Wine registry file (its first line is not \"WINE REGISTRY Version 2\")";
}

// The exclusive lock on a hive file that a writer holds from before it reads
// the file until its new file is in place. The lock sits on the file that
// was opened: when, once it is held, the path names another file (a writer
// that went first has renamed its new file into place meanwhile), that one
// is opened and locked instead.
class HiveWriteLock {
public:
    HiveWriteLock() = default;
    ~HiveWriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HiveWriteLock(const HiveWriteLock&) = delete;
    HiveWriteLock& operator=(const HiveWriteLock&) = delete;

    // Fails when path names no plain file or another writer keeps the lock
    // longer than kLockPatience.
    Status acquire(const std::string& path)
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + kLockPatience;
        std::chrono::milliseconds pause{1};
        for (;;) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return Failure(ErrorKind::FileAccess, problemText(path, std::strerror(errno))).inFile(path);
            struct stat held {};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
                ::close(fd);
                return Failure(ErrorKind::FileAccess, problemText(path, "it is not a plain file")).inFile(path);
            }
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline) {
                    ::close(fd);
                    return Failure(ErrorKind::Busy,
                                   formatMessage("Another program kept the registry file %s locked", {path}))
                        .inFile(path);
                }
                std::this_thread::sleep_for(pause);
                pause = std::min(pause * 2, std::chrono::milliseconds(16));
            }
            struct stat named {};
            if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                ::fstat(fd, &held) == 0) {
                m_fd = fd;
                m_identity = identityFromStat(held);
                return {};
            }
            ::close(fd);
            if (Clock::now() >= deadline)
                return Failure(ErrorKind::Busy,
                               formatMessage("Another program kept the registry file %s locked", {path}))
                    .inFile(path);
        }
    }

    int fd() const { return m_fd; }
    // The locked file as it is now.
    const RegistryHive::FileIdentity& identity() const { return m_identity; }

private:
    int m_fd = -1;
    RegistryHive::FileIdentity m_identity;
};

} // namespace

HiveFile RegistryHive::readOpenFile(int fd, const std::string& path)
{
    std::string bytes;
    FileIdentity id;
    const std::string reason = readWholeFile(fd, bytes, id);
    if (!reason.empty())
        return {nullptr, problemText(path, reason)};
    const std::string start = bytes.substr(0, 2);
    auto hive = parse(std::move(bytes));
    if (!hive)
        return {nullptr, problemText(path, notRegistryReason(start))};
    hive->m_identity = id;
    return {std::make_shared<const RegistryHive>(std::move(*hive)), {}};
}

HiveFile RegistryHive::read(const std::string& path)
{
    HiveReuse* reuse = t_reuse;
    if (reuse) {
        const auto now = identityOf(path);
        for (const HiveReuse::Kept& kept : reuse->m_kept)
            if (now && kept.path == path && kept.identity == *now)
                return kept.file;
    }
    ReadProblem problem;
    const auto opened = ReadableFile::open(path, problem);
    if (!opened) {
        // No file: a registry without this hive, which is no fault.
        if (problem.errorNumber == ENOENT || problem.errorNumber == ENOTDIR)
            return {};
        return {nullptr, problemText(path, std::strerror(problem.errorNumber))};
    }
    struct stat st {};
    const bool known = ::fstat(opened->fd(), &st) == 0;
    HiveFile file = readOpenFile(opened->fd(), path);
    if (reuse && known) {
        const FileIdentity id = identityFromStat(st);
        auto kept = std::find_if(reuse->m_kept.begin(), reuse->m_kept.end(),
                                 [&](const HiveReuse::Kept& k) { return k.path == path; });
        if (kept == reuse->m_kept.end())
            reuse->m_kept.push_back({path, id, file});
        else
            *kept = {path, id, file};
    }
    return file;
}

Result<RegistryHive> RegistryHive::load(const std::string& path)
{
    const HiveFile file = read(path);
    if (file.hive)
        return *file.hive;
    if (!file.problem.empty())
        return Failure(ErrorKind::Malformed, file.problem).inFile(path);
    return Failure(ErrorKind::FileAccess, problemText(path, std::strerror(ENOENT))).inFile(path);
}

std::optional<RegistryHive::FileIdentity> RegistryHive::identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return identityFromStat(st);
}

Status RegistryHive::rewrite(const std::string& path, const std::shared_ptr<const RegistryHive>& known,
                             const std::function<Result<std::string>(const RegistryHive&)>& edit)
{
    HiveWriteLock lock;
    if (Status locked = lock.acquire(path); !locked)
        return locked;
    // The file as it is now that no other writer can replace it: the copy
    // read before when the file is still that one (same inode, size and
    // time stamps), else a fresh read.
    std::shared_ptr<const RegistryHive> base = known;
    if (!base || !(base->identity() == lock.identity())) {
        HiveFile now = readOpenFile(lock.fd(), path);
        if (!now.hive)
            return Failure(ErrorKind::Malformed,
                           now.problem.empty() ? problemText(path, "it is not a Wine registry file") : now.problem)
                .inFile(path);
        base = std::move(now.hive);
    }
    Result<std::string> bytes = edit(*base);
    if (!bytes)
        return bytes.failure();
    // No flush: the rename alone guarantees that readers, and a process
    // killed mid-write, see the old file or the new one (Wine saves the
    // registry the same way), and flushing a 2 MB file at every keystroke
    // would cost more than the whole rest of the write.
    if (!replaceFileContents(path, *bytes, Durability::RenameOnly, Existing::MustExist))
        return Failure(ErrorKind::FileAccess, formatMessage("Cannot replace the registry file %s", {path}))
            .inFile(path);
    return {};
}

HiveReuse::HiveReuse() : m_outer(t_reuse)
{
    t_reuse = this;
}

HiveReuse::~HiveReuse()
{
    t_reuse = m_outer;
}

} // namespace quillon
