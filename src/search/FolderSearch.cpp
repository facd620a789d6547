/*
 * Walks a folder tree with a queue and reports matching names through callbacks on the caller's
 * thread. execute guards against nested runs and sends the end event; walk lists one folder at a
 * time, queues its subfolders, gathers its matches and reports them once the listing is closed.
 * Callbacks run in the middle of the walk, and abort takes effect through a flag that walk looks
 * at between folders.
 */
#include "search/FolderSearch.h"

#include "search/FileMask.h"

#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

// Device and inode together name a folder whatever path leads to it; an inode number is unique
// only within its device.
struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    size_t operator()(const FolderId& id) const
    {
        return std::hash<uint64_t>()(uint64_t(id.inode) * 0x9E3779B97F4A7C15ull ^ uint64_t(id.device));
    }
};

// Closes the listing on every way out of the folder's loop.
struct DirCloser {
    DIR* dir;
    ~DirCloser()
    {
        if (dir)
            ::closedir(dir);
    }
};

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

} // namespace

FolderSearch::FolderSearch(FolderSearchEvents events, std::chrono::milliseconds idleInterval)
    : m_events(std::move(events)), m_idleInterval(idleInterval)
{}

void FolderSearch::execute(const std::string& startFolder, const std::string& mask)
{
    if (m_running)
        return;
    m_running = true;
    m_stopRequested = false;
    try {
        if (!startFolder.empty())
            walk(startFolder, mask);
    } catch (...) {
        // The flag is cleared before the end event on both ways out, so a searchEnded handler sees
        // running() as false and may start another search.
        m_running = false;
        if (m_events.searchEnded)
            m_events.searchEnded();
        throw;
    }
    m_running = false;
    if (m_events.searchEnded)
        m_events.searchEnded();
}

void FolderSearch::walk(const std::string& startFolder, const std::string& maskText)
{
    using Clock = std::chrono::steady_clock;
    const FileMask mask(maskText);
    auto lastPump = Clock::now();
    auto pumpWhenDue = [&] {
        if (!m_events.idle)
            return;
        const auto now = Clock::now();
        if (now - lastPump < m_idleInterval)
            return;
        m_events.idle();
        // The clock is read again after the callback, so the time spent in idle does not count
        // towards the next interval.
        lastPump = Clock::now();
    };

    std::deque<std::string> queue;
    // Queued folders end in "/", so a path is made by appending the name alone. "/" itself stays
    // as it is.
    queue.push_back(startFolder.back() == '/' ? startFolder : startFolder + '/');
    std::unordered_set<FolderId, FolderIdHash> entered;
    std::vector<std::string> matches;
    std::string path;

    while (!queue.empty()) {
        // Messages first, so that a stop clicked meanwhile counts here.
        pumpWhenDue();
        if (m_stopRequested)
            break;
        const std::string folder = std::move(queue.front());
        queue.pop_front();

        // O_DIRECTORY makes the open fail for anything that is not a folder. The identity check
        // and the listing below both use this descriptor, so they concern the same folder even if
        // the path is changed meanwhile.
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !entered.insert(FolderId{st.st_dev, st.st_ino}).second) {
            ::close(fd);
            continue;
        }
        // On success the stream owns the descriptor and closedir closes both; on failure it must
        // still be closed here.
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        matches.clear();
        {
            const DirCloser closer{dir};
            unsigned entries = 0;
            while (const dirent* e = ::readdir(dir)) {
                const char* name = e->d_name;
                if (isDotOrDotDot(name))
                    continue;
                bool isFolder = e->d_type == DT_DIR;
                // A link's own type does not tell what it points to, and some file systems report
                // no type at all, so these entries need a stat.
                if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                    struct stat target {};
                    // The flags of 0 make fstatat follow links. A dangling link fails here and is
                    // matched as a file.
                    isFolder = ::fstatat(::dirfd(dir), name, &target, 0) == 0 && S_ISDIR(target.st_mode);
                }
                if (isFolder) {
                    path.assign(folder).append(name).push_back('/');
                    queue.push_back(path);
                } else if (mask.matches(name)) {
                    // The name is copied because the next readdir may overwrite the entry.
                    matches.emplace_back(name);
                }
                // A huge folder without matches must not keep the window still.
                if ((++entries & 1023) == 0)
                    pumpWhenDue();
            }
        }

        // The listing is closed before the matches are reported: the
        // handlers may take long, and may even remove the folder.
        for (const std::string& name : matches) {
            path.assign(folder).append(name);
            if (m_events.fileFound)
                m_events.fileFound(path);
            lastPump = Clock::now();
        }
    }
}

} // namespace quillon
