#pragma once
// The window's one loaded package, without widgets: the snapshot the pages
// show, the name of the last load, what a failed load left, and whether the
// listing pass of the Export and Classes pages is still to run. The pages
// read it and hear of every change through its signals; nothing else holds
// load state.
//
// A load happens in steps (open, description, package information, export
// directory). A failed step after the open keeps what the steps before it
// read: the session then holds that partial snapshot, and loadFailed says
// which step failed, so that each page shows exactly as much as before.
//
// Long or blocking work runs on the interface thread; most of it lets
// pending events be handled as it goes, so the user may act meanwhile. What
// may happen then is decided here, in one place: each piece of work
// registers while it runs (beginWork), with the way to ask it to stop (none
// where there is nothing to stop).
//
//   while ...          | a load                | the same work again | closing
//   listing pass       | it shows nothing (1)  | refused             | -
//   dependency check   | stops it              | refused             | stops it
//   folder search      | goes on               | refused             | stops it
//   IDE check          | goes on               | refused             | stops it
//   comparison (2)     | -                     | refused             | -
//   graph picture      | stops it (dot killed) | refused             | stops it
//
// (1) The pass lets events through once, before it fills the pages, and
//     has nothing to stop: a load then leaves both pages as they are.
// (2) The read of the other build lets no events through, so nothing can
//     come while it runs; it registers so that the table lists all work.
//
// Work about the package never shows a result for a package that is no
// longer loaded: it compares the snapshot it started with to package()
// before it shows anything. Switching pages is always allowed.

#include "package/LoadedPackage.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace quillon::gui {

class PackageSession : public QObject {
    Q_OBJECT
public:
    explicit PackageSession(QObject* parent = nullptr);

    // What the pages show: the whole snapshot, or after a load that failed
    // past opening the file what was read before the failing step; null
    // when no package is open.
    const std::shared_ptr<const LoadedPackage>& package() const { return m_package; }
    // The name of the last load attempt, as loaded (the file's bytes).
    const std::string& fileName() const { return m_fileName; }
    // The step at which the last load failed, if it did, and its failure
    // (kind, text, file and offset).
    const std::optional<LoadedPackage::Step>& failedStep() const { return m_failedStep; }
    const Failure& failure() const { return m_failure; }

    // Where the module counts as loaded, as the last load that read its
    // export directory left it; a later failed load keeps it. baseAddress
    // is cut to the 32 bits a package source takes; baseAddress64 is the
    // whole value, which the Export page shows.
    uint32_t baseAddress() const { return static_cast<uint32_t>(m_baseAddress); }
    uint64_t baseAddress64() const { return m_baseAddress; }

    // The Export and Classes pages have not yet been filled for the package.
    bool listingPending() const { return m_listingPending; }
    void setListingDone() { m_listingPending = false; }

    // Loads fileName (the file's bytes): work about the package is asked to
    // stop, the package is cleared, then the new snapshot is read. True when
    // a snapshot (whole or partial) is held afterwards.
    bool load(const std::string& fileName);
    // Lets go of the package.
    void clear();

    // Long work that lets events through (see the table above).
    enum class Work : uint8_t { Listing, DependencyCheck, FolderSearch, IdeCheck, Comparison, Graph, Count };
    // Registers work of kind as running, with stop to ask it to stop; false
    // (and nothing registered) when work of that kind runs already.
    [[nodiscard]] bool beginWork(Work kind, std::function<void()> stop);
    // The work has ended.
    void endWork(Work kind);
    bool isWorking(Work kind) const;
    // Asks every running work to stop (the window is closing).
    void stopAllWork();

signals:
    // A load begins (before anything of the package that goes is dropped).
    void loading();
    // Before a load or a clear drops the package: pages let go of what they
    // show of it.
    void cleared();
    // A load read every step.
    void loaded(const std::shared_ptr<const LoadedPackage>& package);
    // A load failed at step; partial holds what the steps before it read
    // (null when the file could not be opened).
    void loadFailed(LoadedPackage::Step step, const QString& message,
                    const std::shared_ptr<const LoadedPackage>& partial);

private:
    std::shared_ptr<const LoadedPackage> m_package;
    std::string m_fileName;
    std::optional<LoadedPackage::Step> m_failedStep;
    Failure m_failure;
    uint64_t m_baseAddress = 0;
    bool m_listingPending = true;
    // The stop request of each kind of work that runs; empty when it does not.
    std::array<std::function<void()>, static_cast<size_t>(Work::Count)> m_work;
};

// Registers work with the session for as long as it lives.
class WorkScope {
public:
    WorkScope(PackageSession& session, PackageSession::Work kind, std::function<void()> stop)
        : m_session(session), m_kind(kind), m_started(session.beginWork(kind, std::move(stop)))
    {}
    ~WorkScope()
    {
        if (m_started)
            m_session.endWork(m_kind);
    }
    WorkScope(const WorkScope&) = delete;
    WorkScope& operator=(const WorkScope&) = delete;
    // False when the work was refused: the same work runs already.
    bool started() const { return m_started; }

private:
    PackageSession& m_session;
    PackageSession::Work m_kind;
    bool m_started;
};

} // namespace quillon::gui
