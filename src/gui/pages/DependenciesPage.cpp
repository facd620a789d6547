// The Dependencies page: the tree, the problem list, the search folders and
// the graph picture.

#include "gui/pages/DependenciesPage.h"

#include "deps/DependencyGraph.h"
#include "gui/Dialogs.h"
#include "gui/Guarded.h"
#include "gui/PackageSession.h"
#include "gui/ProgressDialog.h"
#include "gui/ProgressMeter.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/PageWidgets.h"
#include "gui/pages/SmartFindPage.h"
#include "platform/WinePrefix.h"
#include "util/Error.h"
#include "util/FileNameText.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace quillon::gui {

namespace {

// How long dot may take over one graph.
constexpr int kDotTimeoutMs = 30000;

// How many missing exports of one group the problem list shows.
constexpr size_t kMissingExportRows = 100;

// The status of a found package that lacks names its requirers import.
QString lacksExportsText(size_t count)
{
    return QStringLiteral("lacks %1 export%2").arg(count).arg(count == 1 ? "" : "s");
}

// A failure and its cause on one line.
QString oneLine(const Failure& failure)
{
    return utf8(failureText(failure, " ")).simplified();
}

// One tree row: name, status, compiler, file; the package's index on the
// first cell. A repeated package is marked and greyed.
QList<QStandardItem*> treeRow(const DependencyReport& report, size_t index, bool repeated)
{
    const DependencyPackage& p = report.packages[index];
    QList<QStandardItem*> row;
    row << new QStandardItem(repeated ? utf8(p.name) + QStringLiteral(" (repeated)") : utf8(p.name));
    row << new QStandardItem(p.missingExports ? lacksExportsText(p.missingExports)
                                              : QString::fromLatin1(dependencyStatusText(p.status)));
    row << new QStandardItem(p.compiler ? utf8(p.compiler->text) : QString());
    row << new QStandardItem(p.file.empty() ? QString() : readableFileName(p.file));
    row[DependenciesPage::FileColumn]->setToolTip(row[DependenciesPage::FileColumn]->text());
    for (QStandardItem* item : row) {
        item->setEditable(false);
        if (repeated)
            item->setForeground(QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (p.status != DependencyStatus::Found || p.missingExports)
        row[DependenciesPage::StatusColumn]->setForeground(Qt::red);
    if (p.missingExports) {
        // Found, but another build than its requirers were built against:
        // the problem list names what it lacks.
        row[DependenciesPage::StatusColumn]->setToolTip(
            QStringLiteral("Found, but does not export %1 of the names its requirers import; the problems list them.")
                .arg(p.missingExports));
        row[0]->setForeground(Qt::red);
    }
    row[0]->setData(static_cast<qulonglong>(p.missingExports), DependenciesPage::MissingExportsRole);
    row[0]->setData(static_cast<qulonglong>(index), DependenciesPage::PackageIndexRole);
    return row;
}

} // namespace

DependenciesPage::DependenciesPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_prefix(prefix)
{
    QWidget* p = this;
    QVBoxLayout* lay = pageColumn(p, "DependenciesTabSheet", {4, 4, 4, 4}, 2);

    RootLabel = named(new QLabel(QStringLiteral("No package loaded."), p), "RootLabel");
    RootLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(RootLabel);

    DependencyTree = named(new QTreeView(p), "DependencyTree");
    DependencyTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DependencyTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    DependencyTree->setUniformRowHeights(true);
    DependencyTree->setExpandsOnDoubleClick(false);
    DependencyTree->setIndentation(12);
    DependencyModel = new QStandardItemModel(0, ColumnCount, DependencyTree);
    DependencyModel->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Compiler"), QStringLiteral("File")});
    DependencyTree->setModel(DependencyModel);
    // Long paths keep both ends in sight; the whole path is the cell's tip.
    DependencyTree->setTextElideMode(Qt::ElideMiddle);
    const QFontMetrics fm = DependencyTree->fontMetrics();
    DependencyTree->setColumnWidth(NameColumn, 180);
    DependencyTree->setColumnWidth(StatusColumn, fm.horizontalAdvance(lacksExportsText(999)) + 12);
    DependencyTree->setColumnWidth(CompilerColumn, fm.horizontalAdvance(QStringLiteral("Delphi XE8")) + 12);
    lay->addWidget(DependencyTree, 3);

    ProblemLabel = named(new QLabel(QStringLiteral("Problems:"), p), "ProblemLabel");
    lay->addWidget(ProblemLabel);
    ProblemList = named(new QListWidget(p), "ProblemList");
    ProblemList->setMinimumHeight(40);
    lay->addWidget(ProblemList, 1);

    // The extra folders, searched after the package's own folder, with the
    // page's buttons beside them.
    auto* bottom = new QHBoxLayout;
    auto* folders = new QVBoxLayout;
    folders->setSpacing(1);
    folders->addWidget(new QLabel(QStringLiteral("Also search in:"), p));
    SearchFolderList = named(new QListWidget(p), "SearchFolderList");
    SearchFolderList->setMinimumHeight(20);
    SearchFolderList->setMaximumHeight(SearchFolderList->fontMetrics().height() * 3 + 8);
    folders->addWidget(SearchFolderList);
    bottom->addLayout(folders, 1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(1);
    AddFolderBtn = pushButton(p, "AddFolderBtn", QStringLiteral("Add Folder..."));
    RemoveFolderBtn = pushButton(p, "RemoveFolderBtn", QStringLiteral("Remove Folder"));
    GraphBtn = pushButton(p, "GraphBtn", QStringLiteral("Graph..."));
    addButtons(buttons, {AddFolderBtn, RemoveFolderBtn, GraphBtn});
    bottom->addLayout(buttons);
    lay->addLayout(bottom);

    // The picture needs dot; without it the button says why it is off.
    m_dotProgram = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (m_dotProgram.isEmpty()) {
        GraphBtn->setText(QStringLiteral("Graph (no dot)"));
        GraphBtn->setToolTip(QStringLiteral("The graph picture needs Graphviz's dot program, which is not installed."));
    } else {
        GraphBtn->setToolTip(QStringLiteral("Shows the dependency graph as a picture (Graphviz)."));
    }
    updateButtons();

    onSignal(this, m_dialogs, AddFolderBtn, &QPushButton::clicked, [this] { addFolder(); });
    onSignal(this, m_dialogs, RemoveFolderBtn, &QPushButton::clicked, [this] { removeFolder(); });
    onSignal(this, m_dialogs, GraphBtn, &QPushButton::clicked, [this] { showGraph(); });
    connect(SearchFolderList, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    onSignal(this, m_dialogs, DependencyTree, &QTreeView::doubleClicked, [this] { openDependency(); });
}

DependenciesPage::~DependenciesPage() = default;

void DependenciesPage::updateButtons()
{
    RemoveFolderBtn->setEnabled(!SearchFolderList->selectedItems().isEmpty());
    GraphBtn->setEnabled(!m_dotProgram.isEmpty() && m_report.has_value());
}

std::vector<std::string> DependenciesPage::extraFolders() const
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(SearchFolderList->count()));
    for (int i = 0; i < SearchFolderList->count(); ++i)
        out.push_back(fileNameBytes(SearchFolderList->item(i)->text()));
    return out;
}

QStringList DependenciesPage::searchFolders() const
{
    QStringList out;
    for (int i = 0; i < SearchFolderList->count(); ++i)
        out << SearchFolderList->item(i)->text();
    return out;
}

void DependenciesPage::setSearchFolders(const QStringList& folders)
{
    SearchFolderList->clear();
    SearchFolderList->addItems(folders);
    updateButtons();
    emit searchFoldersChanged(extraFolders());
}

void DependenciesPage::clearView()
{
    m_report.reset();
    m_shownFor.reset();
    DependencyModel->removeRows(0, DependencyModel->rowCount());
    ProblemList->clear();
    ProblemLabel->setText(QStringLiteral("Problems:"));
    RootLabel->setText(QStringLiteral("No package loaded."));
    if (GraphDialog)
        GraphDialog->hide();
    updateButtons();
}

void DependenciesPage::pageShown()
{
    if (!m_session.package()) {
        clearView();
        return;
    }
    if (m_shownFor.lock() == m_session.package())
        return;
    checkLoadedPackage();
}

bool DependenciesPage::eventFilter(QObject* watched, QEvent* event)
{
    // While a check runs with the progress dialog up, Escape stops it.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_stopRequested = true;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DependenciesPage::checkLoadedPackage()
{
    // One check at a time: the page shown again while one runs starts no
    // other. A load meanwhile asks it to stop.
    const WorkScope work(m_session, PackageSession::Work::DependencyCheck, [this] { m_stopRequested = true; });
    if (!work.started())
        return;
    clearView();
    const std::shared_ptr<const LoadedPackage> package = m_session.package();
    if (!package)
        return;
    RootLabel->setText(QStringLiteral("Checking ") + readableFileName(m_session.fileName()) + QStringLiteral("..."));

    DependencySearch search;
    search.extraFolders = extraFolders();
    // The prefix's registry is read anew at each check.
    search.prefix = m_prefix;

    // Pending events are handled every few milliseconds, so that the window
    // answers while the check runs. Small sets finish before the progress
    // dialog would show; a larger one brings it up, modal, and Escape then
    // stops the check. The dialog is made at the first check.
    if (!CheckMeterForm) {
        CheckMeterForm = new ProgressDialog(this);
        CheckMeterForm->setObjectName(QStringLiteral("CheckMeterForm"));
        CheckMeterForm->Label1->setText(QStringLiteral("Checking Packages..."));
        CheckMeterForm->setWindowModality(Qt::ApplicationModal);
        CheckMeterForm->hide();
    }
    ProgressDialog* meter = CheckMeterForm;
    QElapsedTimer clock;
    clock.start();
    qint64 eventsHandledAt = 0;
    bool meterShown = false;
    m_stopRequested = false;
    DependencyCallbacks callbacks;
    callbacks.progress = [&](size_t done, size_t known) {
        if (!meterShown && clock.elapsed() >= meterDelay) {
            meterShown = true;
            meter->show();
            qApp->installEventFilter(this);
        }
        if (meterShown) {
            constexpr size_t kMax = static_cast<size_t>(std::numeric_limits<int>::max());
            meter->ExpFuncMeter->setTotal(static_cast<int>(std::min(known, kMax)));
            meter->ExpFuncMeter->setCompleted(static_cast<int>(std::min(done, kMax)));
        }
        if (meterShown || clock.elapsed() - eventsHandledAt >= eventInterval) {
            QApplication::processEvents();
            eventsHandledAt = clock.elapsed();
        }
    };
    callbacks.cancelled = [this] { return m_stopRequested; };

    // The loaded snapshot is the root: its file is not read again.
    Result<DependencyReport> result = resolveDependencies(package, search, callbacks);

    if (meterShown) {
        qApp->removeEventFilter(this);
        meter->close();
    }
    if (m_session.package() != package) {
        // Another package was loaded meanwhile: nothing of this one shows.
        clearView();
        return;
    }
    if (!result.ok()) {
        // The load has shown its own failure; the page says why it is empty.
        RootLabel->setText(readableFileName(m_session.fileName()));
        ProblemLabel->setText(QStringLiteral("The package cannot be checked:"));
        auto* item = new QListWidgetItem(oneLine(result.failure()), ProblemList);
        item->setToolTip(item->text());
        m_shownFor = package;
        return;
    }
    m_report = std::move(*result);
    // A stopped check is shown as far as it got and runs again the next time
    // the page comes to the front.
    if (!m_report->cancelled)
        m_shownFor = package;
    showReport();
}

void DependenciesPage::showReport()
{
    const DependencyReport& report = *m_report;
    RootLabel->setText(readableFileName(report.root));

    // Each package is expanded where the walk first meets it; later
    // meetings are marked as repeated and have no children.
    std::vector<QStandardItem*> parents; // the last row at each depth
    walkDependencyTree(report, [&](size_t index, size_t depth, bool repeated) {
        QList<QStandardItem*> row = treeRow(report, index, repeated);
        if (depth == 0)
            DependencyModel->appendRow(row);
        else
            parents[depth - 1]->appendRow(row);
        parents.resize(depth);
        parents.push_back(row.front());
    });
    DependencyTree->expandAll();

    // The missing exports in groups, one per importer and package, each
    // where its first problem comes: a head line with the count, then the
    // imports (at most kMissingExportRows of them), indented.
    const auto same = [](const std::string& text) { return text; };
    const std::vector<MissingExportGroup> groups = missingExportGroups(report);
    size_t nextGroup = 0;
    for (size_t i = 0; i < report.problems.size(); ++i) {
        const DependencyProblem& problem = report.problems[i];
        if (problem.kind != DependencyProblem::Kind::MissingExport) {
            auto* item = new QListWidgetItem(utf8(dependencyProblemLine(report, problem, same)), ProblemList);
            item->setToolTip(item->text());
            continue;
        }
        if (nextGroup >= groups.size() || groups[nextGroup].problems.front() != i)
            continue;
        const MissingExportGroup& group = groups[nextGroup++];
        auto* head = new QListWidgetItem(utf8(missingExportGroupLine(report, group, same)), ProblemList);
        head->setToolTip(head->text());
        const size_t rows = std::min(group.problems.size(), kMissingExportRows);
        for (size_t k = 0; k < rows; ++k) {
            auto* item = new QListWidgetItem(QStringLiteral("    ") +
                                                 utf8(missingExportText(report.problems[group.problems[k]], same)),
                                             ProblemList);
            item->setToolTip(item->text().trimmed());
        }
        if (group.problems.size() > rows)
            new QListWidgetItem(QStringLiteral("    ... and %1 more").arg(group.problems.size() - rows), ProblemList);
    }
    if (report.cancelled)
        ProblemLabel->setText(QStringLiteral("Check stopped: the tree is incomplete and no problems were looked for."));
    else if (report.problems.empty())
        ProblemLabel->setText(QStringLiteral("Problems: none found."));
    else
        ProblemLabel->setText(QStringLiteral("Problems (%1):").arg(report.problems.size()));
    updateButtons();
}

void DependenciesPage::addFolder()
{
    const QString start = SearchFolderList->currentItem() ? SearchFolderList->currentItem()->text() : QString();
    const auto chosen = m_dialogs.chooseFolder(window(), QStringLiteral("Add a Folder to Search"), start);
    if (!chosen || chosen->isEmpty())
        return;
    if (!SearchFolderList->findItems(*chosen, Qt::MatchExactly).isEmpty())
        return;
    SearchFolderList->addItem(*chosen);
    updateButtons();
    emit searchFoldersChanged(extraFolders());
    if (m_session.package())
        checkLoadedPackage();
}

void DependenciesPage::removeFolder()
{
    const auto selected = SearchFolderList->selectedItems();
    if (selected.isEmpty())
        return;
    delete selected.first();
    updateButtons();
    emit searchFoldersChanged(extraFolders());
    if (m_session.package())
        checkLoadedPackage();
}

void DependenciesPage::openDependency()
{
    const QModelIndex current = DependencyTree->currentIndex();
    if (!m_report || !current.isValid())
        return;
    const QModelIndex first = current.siblingAtColumn(NameColumn);
    const size_t index = first.data(PackageIndexRole).toULongLong();
    if (index >= m_report->packages.size())
        return;
    const DependencyPackage& p = m_report->packages[index];
    if (p.status == DependencyStatus::Found) {
        // The same way as the other pages' "Load": General Info comes to the
        // front and loads the file.
        emit loadRequested(fileNameText(p.file));
    } else if (p.status == DependencyStatus::Missing) {
        // The search "Find Required" prepares, for the file the loader looks
        // for: a later version's name keeps its own extension.
        const QString fileName = utf8(requiredFileName(p.name));
        const qsizetype dot = fileName.lastIndexOf('.');
        // A Delphi 3 name goes as the name alone, so the search looks for
        // "name.DPL" as Find Required does; a later file name as it is.
        const bool delphi3 = fileName.mid(dot).compare(QStringLiteral(".dpl"), Qt::CaseInsensitive) == 0;
        emit searchRequested(delphi3 ? fileName.left(dot) : fileName);
    }
}

void DependenciesPage::showGraph()
{
    if (!m_report || m_dotProgram.isEmpty())
        return;
    const std::shared_ptr<const LoadedPackage> package = m_session.package();
    const std::string dot = dependencyDot(*m_report);
    // dot runs while the window goes on handling events; a load, closing
    // the window, or its taking longer than kDotTimeoutMs stops it.
    QProcess process;
    QEventLoop wait;
    bool stopped = false;
    const auto stop = [&] {
        stopped = true;
        process.kill();
        wait.quit();
    };
    const WorkScope work(m_session, PackageSession::Work::Graph, stop);
    if (!work.started())
        return;
    QTimer timeout;
    timeout.setSingleShot(true);
    bool late = false;
    connect(&timeout, &QTimer::timeout, &wait, [&] {
        late = true;
        process.kill();
        wait.quit();
    });
    connect(&process, &QProcess::finished, &wait, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &wait, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            wait.quit();
    });
    process.start(m_dotProgram, {QStringLiteral("-Tpng")});
    if (process.state() != QProcess::NotRunning) {
        process.write(dot.data(), static_cast<qint64>(dot.size()));
        process.closeWriteChannel();
        timeout.start(kDotTimeoutMs);
        wait.exec();
    }
    timeout.stop();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    // Stopped, or the package or its report changed meanwhile: nothing to show.
    if (stopped || m_session.package() != package || !m_report)
        return;
    if (process.error() == QProcess::FailedToStart)
        throw Error(ErrorKind::External,
                    "The dot program could not be started: " + process.errorString().toStdString());
    if (late)
        throw Error(ErrorKind::External, "The dot program did not finish the graph in time.");
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw Error(ErrorKind::External,
                    "The dot program failed: " + process.readAllStandardError().trimmed().toStdString());
    QPixmap picture;
    if (!picture.loadFromData(process.readAllStandardOutput(), "PNG"))
        throw Error(ErrorKind::External, "The dot program gave no picture.");

    if (!GraphDialog) {
        GraphDialog = new QDialog(this);
        GraphDialog->setObjectName(QStringLiteral("GraphDialog"));
        auto* lay = new QVBoxLayout(GraphDialog);
        lay->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(GraphDialog);
        GraphPicture = new QLabel(scroll);
        GraphPicture->setObjectName(QStringLiteral("GraphPicture"));
        GraphPicture->setAlignment(Qt::AlignCenter);
        scroll->setWidget(GraphPicture);
        scroll->setWidgetResizable(true);
        scroll->setBackgroundRole(QPalette::Base);
        lay->addWidget(scroll);
    }
    GraphDialog->setWindowTitle(QStringLiteral("Dependencies of ") + utf8(m_report->packages.front().name));
    GraphPicture->setPixmap(picture);
    GraphDialog->resize(picture.size().boundedTo(QSize(900, 700)).expandedTo(QSize(200, 150)) + QSize(24, 24));
    GraphDialog->show();
    GraphDialog->raise();
}

} // namespace quillon::gui
