#pragma once
// The folder search behind the SmartFind page and `quillon-cli find`. It
// runs on the caller's thread and reports through callbacks; it knows no
// widgets.
//
// What it does, in this order:
//   1. The stop request is reset.
//   2. An empty start folder searches nothing.
//   3. Otherwise the folders are walked breadth first from the start folder.
//      For the folder at the head of the queue, its subfolders (every entry
//      that is a folder, hidden ones included, except "." and "..") join the
//      end of the queue in the order the file system lists them; then every
//      other entry whose name matches the mask (FileMask.h) is reported, in
//      the same order, as the folder's path, "/", and the name. Symbolic
//      links count as what they point to: a link to a folder is walked as a
//      folder, a link to a file (or to nothing) is an entry like a file.
//   4. The stop request is looked at when the next folder is taken from the
//      queue, never while a folder's matches are being reported: after a
//      stop, the rest of the current folder's matches still come.
//   5. A folder that cannot be listed (gone, refused, not a folder) gives
//      nothing and is not reported.
//   6. No folder is entered twice: the device and inode number of every
//      folder entered are kept, so symbolic links and bind mounts that lead
//      back up the tree (or to a folder already walked) end there.
//   7. The end event comes once, at the very end, on every path, also when
//      a callback throws; the exception then goes on to the caller.
//
// While walking folders without a match the search calls the idle callback
// at least every idleInterval (50 ms), so a window can repaint and take a
// click on its stop button; a file found resets that clock, since the page
// lets messages run after each file anyway.

#include <chrono>
#include <functional>
#include <string>

namespace quillon {

struct FolderSearchEvents {
    std::function<void(const std::string& path)> fileFound;
    std::function<void()> searchEnded;
    std::function<void()> idle;
};

class FolderSearch {
public:
    explicit FolderSearch(FolderSearchEvents events,
                          std::chrono::milliseconds idleInterval = std::chrono::milliseconds(50));

    // Runs the whole search; returns after the end event. A call made while
    // a search runs (from one of its callbacks) does nothing.
    void execute(const std::string& startFolder, const std::string& mask);

    // Asks the running search to end at the next folder boundary.
    void abort() { m_stopRequested = true; }

    bool running() const { return m_running; }

private:
    void walk(const std::string& startFolder, const std::string& mask);

    FolderSearchEvents m_events;
    std::chrono::milliseconds m_idleInterval;
    bool m_running = false;
    bool m_stopRequested = false;
};

} // namespace quillon
