// The SmartFind page: a folder search for package-related files. The
// search itself (search/FolderSearch.h) and the row texts
// (search/FindReport.h) live in the core; this file moves data between
// them and the page's controls.
//
// The search runs on this thread inside startOrStopSearch and lets
// pending messages run after every file found, and at least every 50 ms
// while it walks folders without a match; that is when a click on "Stop!"
// (or any other handler of the window) can run.
//
// Rows found go into the report in batches. A row is made when its file is
// found, but it joins the list, and the status panel shows the new count,
// at most every 100 ms: the first row of a search at once, later ones with
// the first file found after that time, when the search lets messages run
// while it walks folders without matches, and at its end. Adding rows one
// at a time makes the list lay out all its rows again for each, and every
// new text of the status panel lays out the page again; in batches the
// report keeps pace with the search and still fills visibly. Clicks are
// still answered after every file.
//
// With a content condition (the "Contains:" row) each file found is
// read as a package before its row is made (search/PackageContent.h): only
// the packages that meet it are listed, with what matched in the report's
// "Matched" column, and files that are no package are counted in the status
// panel. The check happens between the same message runs as the rows, so
// the window answers after every file as before.

#include "gui/pages/SmartFindPage.h"

#include "gui/FileNameLookup.h"
#include "gui/Guarded.h"
#include "gui/KeyCode.h"
#include "gui/PackageSession.h"
#include "gui/PanelStatusBar.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/PageWidgets.h"
#include "platform/WinePrefix.h"
#include "search/FolderSearch.h"
#include "util/FileNameText.h"
#include "util/PathText.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace quillon::gui {

namespace {

constexpr qint64 kShowRowsInterval = 100; // ms

// The folder tree's selected folder, or the empty text.
QString selectedFolderPath(const QTreeView* tree, const QFileSystemModel* model)
{
    const QModelIndexList selected =
        tree->selectionModel() ? tree->selectionModel()->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return {};
    return model->filePath(selected.first().siblingAtColumn(0));
}

// A report caption's extension: from its last "." on (a file name here has
// no folder part), empty without a ".".
QString captionExtension(const QString& caption)
{
    const qsizetype dot = caption.lastIndexOf(u'.');
    return dot < 0 ? QString() : caption.mid(dot);
}

} // namespace

// The file types of the search: pairs of a shown description and a mask.
const char* const kPackSearchFilter =
    "Package Library (*.DPL)|*.DPL|Package Source (*.DPK)|*.DPK|Package Collection Editor (*.PCE)|*.PCE|"
    "Compiled Package (*.DCP)|*.DCP|Package Collection (*.DPC)|*.DPC|Description Resource Compiler (*.DRC)|*.DRC|"
    "Delphi Compiled Unit (*.DCU)|*.DCU|Delphi Resource File (*.RES)|*.RES|Delphi Unit Source (*.PAS)|*.PAS";

SmartFindPage::SmartFindPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_prefix(prefix)
{
    QWidget* p = this;
    QGridLayout* lay = pageGrid(p, "FindTabSheet", {4, 4, 4, 2}, 6, 2);

    auto* treeCol = new QVBoxLayout;
    treeCol->setSpacing(1);
    treeCol->addWidget(new QLabel(QStringLiteral("Select Path:"), p));
    FindPackageShellTree = named(new QTreeView(p), "FindPackageShellTree");
    FindPackageShellModel = new QFileSystemModel(FindPackageShellTree);
    FindPackageShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    FindPackageShellModel->setReadOnly(true);
    FindPackageShellTree->setModel(FindPackageShellModel);
    FindPackageShellTree->setRootIndex(FindPackageShellModel->setRootPath(QString()));
    FindPackageShellTree->setHeaderHidden(true);
    for (int c = 1; c < FindPackageShellModel->columnCount(); ++c)
        FindPackageShellTree->hideColumn(c);
    FindPackageShellTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeCol->addWidget(FindPackageShellTree, 1);
    lay->addLayout(treeCol, 0, 0, 2, 1);

    auto* opts = new QGridLayout;
    opts->setSpacing(2);
    opts->addWidget(new QLabel(QStringLiteral("File Mask:"), p), 0, 0);
    PackSearchMaskEdit = named(new QLineEdit(QStringLiteral("*.dpl"), p), "PackSearchMaskEdit");
    PackSearchMaskEdit->installEventFilter(this);
    opts->addWidget(PackSearchMaskEdit, 0, 1);
    opts->addWidget(new QLabel(QStringLiteral("File Type:"), p), 1, 0);
    PackSearchFilterCombo = named(new QComboBox(p), "PackSearchFilterCombo");
    const QStringList parts = QString::fromLatin1(kPackSearchFilter).split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        PackSearchFilterCombo->addItem(parts[i], parts[i + 1]);
    PackSearchFilterCombo->setCurrentIndex(0);
    opts->addWidget(PackSearchFilterCombo, 1, 1);
    auto* checks = new QHBoxLayout;
    AutoClearReportCheck = checkBox(p, "AutoClearReportCheck", QStringLiteral("Auto Clear"));
    AutoClearReportCheck->setChecked(true);
    FindPackSYSTEMOnlyCheck = checkBox(p, "FindPackSYSTEMOnlyCheck", QStringLiteral("Check \\SYSTEM Folder only"));
    checks->addWidget(AutoClearReportCheck);
    checks->addWidget(FindPackSYSTEMOnlyCheck);
    opts->addLayout(checks, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    FindPackStartStopBTN = pushButton(p, "FindPackStartStopBTN", QStringLiteral("Search!"));
    FindPackStartStopBTN->setEnabled(false);
    FindPackLoadPackageBtn = pushButton(p, "FindPackLoadPackageBtn", QStringLiteral("Load Package"));
    FindPackLoadPackageBtn->setEnabled(false);
    FindPackClearReportBtn = pushButton(p, "FindPackClearReportBtn", QStringLiteral("Clear Report"));
    addButtons(buttons, {FindPackStartStopBTN, FindPackLoadPackageBtn, FindPackClearReportBtn});
    opts->addLayout(buttons, 3, 0, 1, 2);
    // The content condition: a row of its own below the buttons, where the
    // folder tree beside it leaves room, so that the controls above keep
    // their places and sizes.
    opts->addWidget(new QLabel(QStringLiteral("Contains:"), p), 4, 0);
    auto* condition = new QHBoxLayout;
    condition->setSpacing(2);
    PackSearchConditionCombo = named(new QComboBox(p), "PackSearchConditionCombo");
    PackSearchConditionCombo->addItem(QStringLiteral("(none)"));
    PackSearchConditionCombo->addItem(QStringLiteral("Unit"), int(ContentKind::Unit));
    PackSearchConditionCombo->addItem(QStringLiteral("Class"), int(ContentKind::Class));
    PackSearchConditionCombo->addItem(QStringLiteral("Symbol"), int(ContentKind::Symbol));
    PackSearchConditionEdit = named(new QLineEdit(p), "PackSearchConditionEdit");
    PackSearchConditionEdit->setEnabled(false);
    PackSearchConditionEdit->installEventFilter(this);
    condition->addWidget(PackSearchConditionCombo);
    condition->addWidget(PackSearchConditionEdit, 1);
    opts->addLayout(condition, 4, 1);
    lay->addLayout(opts, 0, 1);
    lay->setColumnStretch(0, 1);
    lay->setColumnStretch(1, 1);

    FindPackageListView = named(new QTreeView(p), "FindPackageListView");
    FindPackageListModel = new FindReportModel(FindPackageListView);
    FindPackageListView->setModel(FindPackageListModel);
    setUpReportList(FindPackageListView);
    for (int c = 0; c < FindReportModel::LinksColumn; ++c)
        FindPackageListView->setColumnWidth(c, FindPackageListModel->columnWidth(c));
    FindPackageListView->installEventFilter(this);
    lay->addWidget(FindPackageListView, 2, 0, 1, 2);
    lay->setRowStretch(2, 1);
    SmartFindStatusBar = named(new PanelStatusBar({90}, {QStringLiteral("Files:")}, p), "SmartFindStatusBar");
    lay->addWidget(SmartFindStatusBar, 3, 0, 1, 2);

    // The report sorts only on a header click, ascending at every click.
    FindPackageListView->setSortingEnabled(false);
    FindPackageListView->setSelectionMode(QAbstractItemView::SingleSelection);
    FindPackageListView->header()->setSectionsClickable(true);
    FindPackageListView->header()->setSortIndicatorShown(false);

    FolderSearchEvents events;
    events.fileFound = [this](const std::string& path) { addFoundFile(fileNameText(path)); };
    events.searchEnded = [this] { finishSearch(); };
    events.idle = [this] {
        showPendingRows();
        QCoreApplication::processEvents();
    };
    m_search = std::make_unique<FolderSearch>(std::move(events));

    // The user's choice of a file type; choosing one from code raises nothing.
    onSignal(this, m_dialogs, PackSearchFilterCombo, &QComboBox::activated, [this] { chooseFileType(); });
    onSignal(this, m_dialogs, PackSearchConditionCombo, &QComboBox::currentIndexChanged,
             [this] { chooseConditionKind(); });
    onSignal(this, m_dialogs, FindPackStartStopBTN, &QPushButton::clicked, [this] { startOrStopSearch(); });
    onSignal(this, m_dialogs, FindPackClearReportBtn, &QPushButton::clicked, [this] { clearReport(); });
    // Both check boxes run the same handler, also when set from code.
    onSignal(this, m_dialogs, FindPackSYSTEMOnlyCheck, &QCheckBox::toggled, [this] { toggleSystemOnly(); });
    onSignal(this, m_dialogs, AutoClearReportCheck, &QCheckBox::toggled, [this] { toggleSystemOnly(); });
    onSignal(this, m_dialogs, FindPackageShellTree->selectionModel(), &QItemSelectionModel::selectionChanged,
             [this] { selectFolder(); });
    onSignal(this, m_dialogs, FindPackageListView->selectionModel(), &QItemSelectionModel::selectionChanged,
             [this] { selectReportRow(); });
    onSignal(this, m_dialogs, FindPackageListView, &QTreeView::clicked, [this] { selectReportRow(); });
    onSignal(this, m_dialogs, FindPackageListView, &QTreeView::doubleClicked, [this] { openReportRow(); });
    onSignal(this, m_dialogs, FindPackLoadPackageBtn, &QPushButton::clicked, [this] { loadSelectedFile(); });
    onNumberSignal(this, m_dialogs, FindPackageListView->header(), &QHeaderView::sectionClicked,
                   [this](int column) { FindPackageListModel->sortByColumn(column); });
}

SmartFindPage::~SmartFindPage() = default;

void SmartFindPage::keepFixedSizes()
{
    for (QWidget* w :
         std::initializer_list<QWidget*>{PackSearchMaskEdit, PackSearchConditionCombo, PackSearchConditionEdit,
                                         PackSearchFilterCombo, AutoClearReportCheck, FindPackSYSTEMOnlyCheck,
                                         FindPackStartStopBTN, FindPackLoadPackageBtn, FindPackClearReportBtn})
        w->setFixedWidth(w->width());
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->setColumnStretch(1, 0);
    // The tree's part below the options and the report grow in the
    // proportion they have now.
    grid->setRowStretch(1, std::max(1, grid->cellRect(1, 0).height()));
    grid->setRowStretch(2, std::max(1, grid->cellRect(2, 0).height()));
}

bool SmartFindPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int code = keyCode(static_cast<QKeyEvent*>(event));
        if (watched == PackSearchMaskEdit || watched == PackSearchConditionEdit) {
            guarded(this, m_dialogs, [&] { handleMaskKey(code); });
            return code == 13;
        }
        if (watched == static_cast<QObject*>(FindPackageListView)) {
            guarded(this, m_dialogs, [&] { handleReportKey(code); });
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the rows made since the last call into the report and shows the
// count.
void SmartFindPage::showPendingRows()
{
    m_shownClock.start();
    if (m_pendingRows.empty() && m_skipped == m_skippedShown)
        return;
    m_skippedShown = m_skipped;
    FindPackageListModel->appendRows(std::move(m_pendingRows));
    m_pendingRows.clear();
    QString status = QStringLiteral("Files: ") + QString::number(FindPackageListModel->rowCount());
    if (m_skipped > 0)
        status += QStringLiteral(" (%1 not a package)").arg(m_skipped);
    SmartFindStatusBar->setPanelText(0, status);
}

int SmartFindPage::selectedReportRow() const
{
    const QModelIndexList selected = FindPackageListView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void SmartFindPage::prepareSearchFor(const QString& packageName)
{
    {
        // Chosen from code: the box's own change handler does not run.
        const QSignalBlocker block(PackSearchFilterCombo);
        PackSearchFilterCombo->setCurrentIndex(0);
    }
    FindPackSYSTEMOnlyCheck->setChecked(false);
    // A content condition left from an earlier search would hide the
    // package looked for.
    PackSearchConditionCombo->setCurrentIndex(0);
    // Delphi 3 names a required package without extension (vcl30); later
    // versions name its file (rtl70.bpl), which is searched as it is.
    const bool fileName = packageName.endsWith(QStringLiteral(".bpl"), Qt::CaseInsensitive) ||
                          packageName.endsWith(QStringLiteral(".dpl"), Qt::CaseInsensitive);
    PackSearchMaskEdit->setText(fileName ? packageName : packageName + QStringLiteral(".DPL"));
}

QString SmartFindPage::folder() const
{
    return selectedFolderPath(FindPackageShellTree, FindPackageShellModel);
}

void SmartFindPage::showFolder(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    const QModelIndex index = FindPackageShellModel->index(path);
    if (!index.isValid())
        return;
    FindPackageShellTree->setCurrentIndex(index);
    FindPackageShellTree->scrollTo(index);
}

void SmartFindPage::chooseFileType()
{
    // The chosen type's extension replaces the mask's; a folder part typed
    // into the box goes.
    const QString typeMask = PackSearchFilterCombo->currentData().toString();
    const std::string extension(extractFileExt(typeMask.toStdString()));
    const std::string base = baseFileName(PackSearchMaskEdit->text().toStdString());
    PackSearchMaskEdit->setText(QString::fromStdString(base + extension));
}

void SmartFindPage::chooseConditionKind()
{
    PackSearchConditionEdit->setEnabled(PackSearchConditionCombo->currentData().isValid());
}

std::vector<ContentCondition> SmartFindPage::contentConditions() const
{
    const QVariant kind = PackSearchConditionCombo->currentData();
    const QString text = PackSearchConditionEdit->text().trimmed();
    if (!kind.isValid() || text.isEmpty())
        return {};
    return {{static_cast<ContentKind>(kind.toInt()), text.toStdString()}};
}

void SmartFindPage::handleMaskKey(int key)
{
    // Also when the start button is disabled.
    if (key == EnterKey)
        startOrStopSearch();
}

void SmartFindPage::startOrStopSearch()
{
    if (m_running) {
        m_search->abort();
        return;
    }
    if (AutoClearReportCheck->isChecked())
        clearReport();

    const WinePrefix& prefix = m_prefix;
    std::string startFolder;
    if (FindPackSYSTEMOnlyCheck->isChecked())
        startFolder = systemSearchFolder(prefix);
    else
        startFolder = QFile::encodeName(selectedFolderPath(FindPackageShellTree, FindPackageShellModel)).toStdString();
    const std::string mask = QFile::encodeName(PackSearchMaskEdit->text()).toStdString();
    m_shared = SharedFileList(m_sharedPackages, &prefix);
    m_conditions = contentConditions();
    m_skipped = 0;
    m_skippedShown = 0;
    // The column stays while rows of a search with a condition are listed.
    if (!m_conditions.empty() || FindPackageListModel->rowCount() == 0)
        FindPackageListModel->setMatchedColumnShown(!m_conditions.empty());
    if (!m_conditions.empty())
        FindPackageListView->setColumnWidth(FindReportModel::MatchedColumn,
                                            FindPackageListModel->columnWidth(FindReportModel::MatchedColumn));

    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    FindPackStartStopBTN->setText(QStringLiteral("Stop!"));
    m_running = true;
    // The session knows of the search while it runs (closing the window
    // stops it).
    const WorkScope work(m_session, PackageSession::Work::FolderSearch, [this] { m_search->abort(); });
    // Paint the new caption before the search takes the thread.
    QCoreApplication::processEvents();
    m_search->execute(startFolder, mask);
}

void SmartFindPage::clearReport()
{
    m_pendingRows.clear();
    FindPackageListModel->clear();
    FindPackLoadPackageBtn->setEnabled(false);
}

void SmartFindPage::toggleSystemOnly()
{
    const bool system = FindPackSYSTEMOnlyCheck->isChecked();
    FindPackageShellTree->setEnabled(!system);
    FindPackStartStopBTN->setEnabled(system ||
                                     !selectedFolderPath(FindPackageShellTree, FindPackageShellModel).isEmpty());
}

void SmartFindPage::selectFolder()
{
    FindPackStartStopBTN->setEnabled(!selectedFolderPath(FindPackageShellTree, FindPackageShellModel).isEmpty());
}

void SmartFindPage::selectReportRow()
{
    const int selected = selectedReportRow();
    if (FindPackageListModel->rowCount() > 0 && selected >= 0) {
        const QString extension = captionExtension(FindPackageListModel->row(selected).texts.name);
        FindPackLoadPackageBtn->setEnabled(extension.compare(QStringLiteral(".dpl"), Qt::CaseInsensitive) == 0);
    } else {
        FindPackLoadPackageBtn->setEnabled(false);
    }
}

void SmartFindPage::loadSelectedFile()
{
    const int selected = selectedReportRow();
    // The extension is not looked at here.
    FindPackLoadPackageBtn->setEnabled(selected >= 0);
    if (FindPackageListModel->rowCount() < 1 || selected < 0)
        return;
    const FindReportRow& row = FindPackageListModel->row(selected);
    if (row.texts.name.isEmpty())
        return;
    const std::string path = row.path.empty() ? fileNameBytes(row.texts.location + row.texts.name) : row.path;
    // A file that is gone (or a folder) does nothing and shows nothing.
    if (!isRegularFile(path))
        return;
    emit loadRequested(fileNameText(path));
}

void SmartFindPage::setSharedPackages(const QStringList& files)
{
    m_sharedPackages = files;
}

void SmartFindPage::openReportRow()
{
    loadSelectedFile();
}

void SmartFindPage::handleReportKey(int key)
{
    if (key == EnterKey)
        loadSelectedFile();
}

void SmartFindPage::addFoundFile(const QString& fileName)
{
    if (!m_running) {
        // A direct call, outside a search: the shared list as it is now.
        m_shared = SharedFileList(m_sharedPackages, &m_prefix);
    }
    const std::string path = fileNameBytes(fileName);
    QString matched;
    if (m_running && !m_conditions.empty()) {
        const auto verdict = checkPackageContent(path, m_conditions);
        if (!verdict || !verdict->meetsAll) {
            if (!verdict)
                ++m_skipped;
            if (!m_shownClock.isValid() || m_shownClock.elapsed() >= kShowRowsInterval)
                showPendingRows();
            QCoreApplication::processEvents();
            return;
        }
        matched = QString::fromStdString(matchesText(verdict->matches));
    }
    FindReportRow row{findRowTexts(path, m_shared), path, matched};
    if (holdsForeignBytes(fileName)) {
        // The row texts put U+FFFD where the name has bytes outside UTF-8:
        // the name and folder are shown readably instead.
        const size_t slash = path.rfind('/') + 1; // 0 without a "/"
        row.texts.name = readableFileName(std::string_view(path).substr(slash));
        row.texts.location = readableFileName(std::string_view(path).substr(0, slash));
    }
    m_pendingRows.push_back(std::move(row));
    if (!m_running || !m_shownClock.isValid() || m_shownClock.elapsed() >= kShowRowsInterval)
        showPendingRows();
    QCoreApplication::processEvents();
}

void SmartFindPage::finishSearch()
{
    showPendingRows();
    m_shownClock.invalidate();
    QApplication::restoreOverrideCursor();
    FindPackStartStopBTN->setText(QStringLiteral("Start!"));
    m_running = false;
}

} // namespace quillon::gui
