#include "gui/ListingPass.h"

#include "gui/PackageSession.h"
#include "gui/ProgressDialog.h"
#include "gui/ProgressMeter.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ExportPage.h"

#include <QApplication>

namespace quillon::gui {

ListingPass::ListingPass(PackageSession& session, ExportPage& exports, ClassesPage& classes, QWidget* window)
    : QObject(window), m_session(session), m_exports(exports), m_classes(classes), m_dialog(new ProgressDialog(window))
{
    m_dialog->hide();
}

void ListingPass::run()
{
    const std::shared_ptr<const LoadedPackage> package = m_session.package();
    if (!package)
        return;
    // One pass at a time: a page switch while it runs starts no other.
    const WorkScope work(m_session, PackageSession::Work::Listing, nullptr);
    if (!work.started())
        return;
    m_session.setListingDone();
    m_dialog->show();
    QApplication::processEvents();
    // Events handled just now may have loaded another package (or none):
    // nothing of this one is shown then.
    if (m_session.package() != package) {
        m_dialog->close();
        return;
    }
    m_classes.clearLists();
    m_exports.fill(package, m_session.baseAddress64(), m_dialog->ExpFuncMeter);
    m_classes.fill(*m_exports.names(), containedUnitsOf(*package), package->nameEncoding(),
                   readsMangledNames(*package));
    m_dialog->close();
}

} // namespace quillon::gui
