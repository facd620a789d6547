#include "gui/PackageSession.h"

namespace quillon::gui {

PackageSession::PackageSession(QObject* parent) : QObject(parent) {}

void PackageSession::clear()
{
    m_failedStep.reset();
    m_failureMessage.clear();
    m_listingPending = true;
    // The pages let go of their rows first: some point into the package.
    emit cleared();
    m_package.reset();
    m_fileName.clear();
}

bool PackageSession::load(const std::string& fileName)
{
    clear();
    m_fileName = fileName;
    LoadedPackage::Attempt attempt = LoadedPackage::attempt(m_fileName);
    m_package = attempt.package ? attempt.package : attempt.partial;
    m_failedStep = attempt.failedStep;
    m_failureMessage = attempt.message;
    if (!m_failedStep) {
        m_baseAddress = m_package->baseAddress64();
        emit loaded(m_package);
    } else {
        emit loadFailed(*m_failedStep, QString::fromStdString(m_failureMessage), m_package);
    }
    return m_package != nullptr;
}

} // namespace quillon::gui
