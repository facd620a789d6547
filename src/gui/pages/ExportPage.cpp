// The Export page: the export list and its status bar.

#include "gui/pages/ExportPage.h"

#include "gui/Guarded.h"
#include "gui/PackageSession.h"
#include "gui/PanelStatusBar.h"
#include "gui/models/ExportListModel.h"
#include "gui/pages/PageWidgets.h"
#include "package/ExportText.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon::gui {

ExportPage::ExportPage(PackageSession& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs)
{
    QWidget* p = this;
    QVBoxLayout* lay = pageColumn(p, "ExportTabSheet", {4, 4, 4, 2}, 2);
    lay->addWidget(new QLabel(QStringLiteral("Exported Functions:"), p));
    ExpFuncView = named(new QTableView(p), "ExpFuncView");
    ExpFuncView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ExpFuncView->setSelectionMode(QAbstractItemView::SingleSelection);
    ExpFuncView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ExpFuncView->setShowGrid(true);
    ExpFuncView->setWordWrap(false);
    ExpFuncView->verticalHeader()->hide();
    ExpFuncView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ExpFuncView->verticalHeader()->setDefaultSectionSize(ExpFuncView->fontMetrics().height() + 3);
    ExpFuncView->horizontalHeader()->setHighlightSections(false);
    ExpFuncView->horizontalHeader()->setStretchLastSection(true);
    ExpFuncView->horizontalHeader()->setSectionsClickable(true);
    m_model = new ExportListModel(ExpFuncView);
    ExpFuncView->setModel(m_model);
    // "Addr" and "Ord" get their nominal widths, widened where this
    // system's font needs more for an address or a five-digit ordinal.
    // "Name" takes the rest of the view: it stretches, and its own width is
    // only what its heading needs, so the columns never run past the view
    // (the nominal 337 would, by a few pixels, once the others are widened).
    const QFontMetrics fm = ExpFuncView->fontMetrics();
    const int needs[] = {fm.horizontalAdvance(QStringLiteral("$DDDDDDDD")) + 12,
                         fm.horizontalAdvance(QStringLiteral("99999")) + 12};
    for (int c : {ExportListModel::AddrColumn, ExportListModel::OrdColumn})
        ExpFuncView->setColumnWidth(c, std::max(m_model->columnWidth(c), needs[c]));
    const QFontMetrics headerFm = ExpFuncView->horizontalHeader()->fontMetrics();
    ExpFuncView->setColumnWidth(ExportListModel::NameColumn, headerFm.horizontalAdvance(QStringLiteral("Name")) + 24);
    // Ascending at every click: the view's own sorting stays off.
    onNumberSignal(this, m_dialogs, ExpFuncView->horizontalHeader(), &QHeaderView::sectionClicked,
                   [this](int column) { m_model->sortByColumn(column); });
    lay->addWidget(ExpFuncView, 1);
    ExpFuncStatusBar = named(new PanelStatusBar({135, 135, 120},
                                                {QStringLiteral("BaseAddress:"), QStringLiteral("ImageBase:"),
                                                 QStringLiteral("Exported Functions:")},
                                                p),
                             "ExpFuncStatusBar");
    lay->addWidget(ExpFuncStatusBar);

    // The rows point into the package: they go before it does.
    connect(&m_session, &PackageSession::cleared, this, &ExportPage::clear);
}

void ExportPage::pageShown()
{
    if (m_session.listingPending() && m_session.package())
        emit listingRequested();
}

ExportPage::~ExportPage()
{
    clear();
}

void ExportPage::clear()
{
    // The rows and the name table point into the package: they go first.
    m_model->clear();
    m_names.reset();
    m_package.reset();
}

void ExportPage::fill(std::shared_ptr<const LoadedPackage> package, uint64_t baseAddress, MeterSink* meter)
{
    clear();
    m_package = std::move(package);
    const PackageImage& module = m_package->module();
    m_model->setNameEncoding(m_package->nameEncoding());
    ExpFuncStatusBar->setPanelText(0, QStringLiteral("BaseAddress :") + hexAddress(baseAddress));
    ExpFuncStatusBar->setPanelText(1, QStringLiteral("ImageBase :") + hexAddress(module.imageBase()));
    m_names = std::make_unique<ModuleExportNames>(module);
    ExpFuncStatusBar->setPanelText(2, fillExportList(*m_model, *m_names, meter));
}

bool ExportPage::selectExport(const QString& rawName)
{
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex cell = m_model->index(row, ExportListModel::NameColumn);
        if (cell.data().toString() != rawName)
            continue;
        ExpFuncView->selectRow(row);
        ExpFuncView->scrollTo(cell);
        return true;
    }
    return false;
}

} // namespace quillon::gui
