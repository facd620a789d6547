/*
 * Carries out the loading and dropping of the package and keeps the register of running work. A
 * load announces itself, asks package work to stop, clears the old state, reads the new snapshot
 * and ends with exactly one of loaded or loadFailed.
 */
#include "gui/PackageSession.h"

namespace quillon::gui {

PackageSession::PackageSession(QObject* parent) : QObject(parent) {}

void PackageSession::clear()
{
    m_failedStep.reset();
    m_failure = {};
    m_listingPending = true;
    // The pages let go of their rows first: some point into the package.
    emit cleared();
    m_package.reset();
    m_fileName.clear();
}

bool PackageSession::beginWork(Work kind, std::function<void()> stop)
{
    auto& slot = m_work[static_cast<size_t>(kind)];
    if (slot)
        return false;
    // A filled slot is what marks the work as running, so work without a stop request gets an
    // empty function to call.
    slot = stop ? std::move(stop) : [] {};
    return true;
}

void PackageSession::endWork(Work kind)
{
    m_work[static_cast<size_t>(kind)] = nullptr;
}

bool PackageSession::isWorking(Work kind) const
{
    return static_cast<bool>(m_work[static_cast<size_t>(kind)]);
}

void PackageSession::stopAllWork()
{
    // This only asks: the slots are emptied by endWork, not here.
    for (const auto& stop : m_work)
        if (stop)
            stop();
}

bool PackageSession::load(const std::string& fileName)
{
    emit loading();
    // Work about the package that is going stops; a folder search goes on.
    for (const Work kind : {Work::Listing, Work::DependencyCheck, Work::Graph})
        if (const auto& stop = m_work[static_cast<size_t>(kind)])
            stop();
    clear();
    m_fileName = fileName;
    LoadedPackage::Attempt attempt = LoadedPackage::attempt(m_fileName);
    m_package = attempt.package ? attempt.package : attempt.partial;
    m_failedStep = attempt.failedStep;
    m_failure = attempt.failure;
    if (!m_failedStep) {
        m_baseAddress = m_package->baseAddress64();
        emit loaded(m_package);
    } else {
        emit loadFailed(*m_failedStep, QString::fromStdString(failureText(m_failure)), m_package);
    }
    return m_package != nullptr;
}

} // namespace quillon::gui
