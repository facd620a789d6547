#include "gui/MainWindow.h"

#include "gui/Dialogs.h"
#include "gui/FileNameLookup.h"
#include "gui/Guarded.h"
#include "gui/ListingPass.h"
#include "gui/PackageSession.h"
#include "gui/PathEdit.h"
#include "gui/ProgressMeter.h"
#include "gui/RecentPackages.h"
#include "gui/StartupOptions.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/ComparePage.h"
#include "gui/pages/DependenciesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/ResourcesPage.h"
#include "gui/pages/ShownPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "gui/pages/UnitsPage.h"
#include "util/AsciiText.h"
#include "util/Error.h"
#include "util/FileNameText.h"
#include "util/PathText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMimeData>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quillon::gui {

MainWindow::MainWindow(std::shared_ptr<Dialogs> dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent),
      m_rememberingDialogs(
          std::make_shared<RememberingDialogs>(dialogs ? std::move(dialogs) : std::make_shared<QtDialogs>())),
      m_dialogs(m_rememberingDialogs),
      m_session(new PackageSession(this))
{
    setObjectName(QStringLiteral("PackageForm"));
    setWindowTitle(QStringLiteral("Quillon"));
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    makePages(prefix);
    wirePages();

    // The window opens small, as the IDE's own tool windows are: 451 x 354,
    // or what the pages need at least with this system's fonts. It never
    // gets smaller than that; enlarged, the lists and views grow with it
    // (see keepFixedSizes).
    const QSize opening = minimumSizeHint().expandedTo(QSize(451, 354));
    // The Units page came later than the others: its tab joins at that
    // size, the tabs set a little closer so that all stay in sight, and
    // every other page keeps its controls where the opening size puts them.
    addUnitsTab();
    setMinimumSize(opening);
    resize(opening);
    move(114, 60);

    // A file dropped anywhere on the window loads; the text boxes, which
    // take drops of their own, pass a file on to the window. The default
    // package's box keeps its own drop: a file dropped there is its text.
    setAcceptDrops(true);
    for (QWidget* w : findChildren<QWidget*>())
        if (w->acceptDrops() && !m_system->keepsOwnDrop(w))
            w->installEventFilter(this);

    // The System page reads the IDE's settings (and tells SmartFind the
    // shared packages); a failure is shown at once and start-up goes on.
    guarded(this, *m_dialogs, [this] { m_system->fillFromRegistry(); });
    // Then the listing pass with its progress dialog, hidden until a pass
    // shows it.
    m_listing = new ListingPass(*m_session, *m_export, *m_classes, this);
}

MainWindow::~MainWindow()
{
    // The pages that show the package let go of it.
    m_session->clear();
}

void MainWindow::makePages(const WinePrefix& prefix)
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("MainPageControl"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_pages);

    Dialogs& dialogs = *m_dialogs;
    m_generalInfo = new GeneralInfoPage(*m_session, dialogs, prefix, nullptr);
    m_pages->addTab(m_generalInfo, QStringLiteral("General Info"));
    m_export = new ExportPage(*m_session, dialogs, nullptr);
    m_pages->addTab(m_export, QStringLiteral("Export"));
    m_classes = new ClassesPage(*m_session, dialogs, prefix, nullptr);
    m_pages->addTab(m_classes, QStringLiteral("Classes"));
    m_units = new UnitsPage(*m_session, dialogs, prefix, nullptr);
    m_find = new SmartFindPage(*m_session, dialogs, prefix, nullptr);
    m_pages->addTab(m_find, QStringLiteral("SmartFind"));
    m_system = new SystemPage(dialogs, prefix, nullptr);
    m_system->setSession(m_session);
    m_pages->addTab(m_system, QStringLiteral("System"));
    m_dependencies = new DependenciesPage(*m_session, dialogs, prefix, nullptr);
    m_pages->addTab(m_dependencies, QStringLiteral("Dependencies"));
    m_resources = new ResourcesPage(*m_session, dialogs, nullptr);
    m_pages->addTab(m_resources, QStringLiteral("Resources"));
    m_compare = new ComparePage(*m_session, dialogs, nullptr);
    m_pages->addTab(m_compare, QStringLiteral("Compare"));
    m_about = new AboutPage(nullptr);
    m_pages->addTab(m_about, QStringLiteral("About"));
    // The picture fills the page: the version and licence are told over it.
    m_about->setToolTip(QStringLiteral("Quillon %1\nFree software under the MIT licence\nCopyright \u00a9 2026 the "
                                       "Quillon authors")
                            .arg(programVersion()));

    // Every page's tab stays in sight: the window is as wide as its tabs.
    m_pages->tabBar()->setUsesScrollButtons(false);
    setActivePage(m_about);
}

namespace {

// The tabs' own room to either side of their captions, narrowed by a
// number of pixels.
class NarrowTabsStyle : public QProxyStyle {
public:
    NarrowTabsStyle(int narrower, QObject* parent) : m_narrower(narrower) { setParent(parent); }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? std::max(value - m_narrower, 8) : value;
    }

private:
    int m_narrower;
};

} // namespace

void MainWindow::addUnitsTab()
{
    QTabBar* bar = m_pages->tabBar();
    const int before = bar->sizeHint().width();
    m_pages->insertTab(m_pages->indexOf(m_classes) + 1, m_units, QStringLiteral("Units"));
    const int grown = bar->sizeHint().width() - before;
    if (grown <= 0)
        return;
    const int perTab = (grown + bar->count() - 1) / bar->count();
    bar->setStyle(new NarrowTabsStyle(perTab, bar));
}

void MainWindow::wirePages()
{
    connect(m_pages, &QTabWidget::currentChanged, this, [this] { guarded(this, *m_dialogs, [this] { showPage(); }); });

    connect(m_session, &PackageSession::cleared, this, [this] { setWindowTitle(QStringLiteral("Quillon")); });
    connect(m_session, &PackageSession::loaded, this, &MainWindow::showLoadedPackage);

    connect(m_generalInfo, &GeneralInfoPage::loadRequested, this, &MainWindow::loadRequested);
    connect(m_find, &SmartFindPage::loadRequested, this, &MainWindow::loadRequested);
    connect(m_system, &SystemPage::loadRequested, this, &MainWindow::loadRequested);
    connect(m_system, &SystemPage::dependenciesRequested, this, [this](const QString& fileName) {
        loadRequested(fileName);
        setActivePage(m_dependencies);
    });
    connect(m_dependencies, &DependenciesPage::loadRequested, this, &MainWindow::loadRequested);

    connect(m_generalInfo, &GeneralInfoPage::searchRequested, this, &MainWindow::searchRequested);
    connect(m_dependencies, &DependenciesPage::searchRequested, this, &MainWindow::searchRequested);

    connect(m_generalInfo, &GeneralInfoPage::listingRequested, this, &MainWindow::runListingPass);
    connect(m_export, &ExportPage::listingRequested, this, &MainWindow::runListingPass);
    connect(m_classes, &ClassesPage::listingRequested, this, &MainWindow::runListingPass);
    // A class's ancestors are also looked for in the Dependencies page's
    // extra folders.
    connect(m_dependencies, &DependenciesPage::searchFoldersChanged, m_classes, &ClassesPage::setExtraFolders);
    // ... and so is the loaded package's compiled package.
    connect(m_dependencies, &DependenciesPage::searchFoldersChanged, m_units, &UnitsPage::setExtraFolders);
    // A class's declaration is shown from its compiled unit on the Units
    // page; without a compiled package the error box says why.
    connect(m_classes, &ClassesPage::declarationRequested, this, [this](const QString& unit, const QString& cls) {
        guarded(this, *m_dialogs, [&] {
            m_units->showDeclaration(unit, cls);
            setActivePage(m_units);
        });
    });
    connect(m_system, &SystemPage::sharedPackagesRead, m_find, &SmartFindPage::setSharedPackages);
    connect(m_about, &AboutPage::backRequested, this, [this] { setActivePage(m_generalInfo); });
    // An export of the loaded package picked on the Compare page is shown
    // on the Export page, listed first when the listing has not run yet.
    connect(m_compare, &ComparePage::exportRequested, this, [this](const QString& name) {
        guarded(this, *m_dialogs, [&] {
            m_pages->setCurrentWidget(m_export);
            m_export->selectExport(name);
        });
    });
}

RecentPackages& MainWindow::recentPackages() const
{
    return m_generalInfo->recentPackages();
}

void MainWindow::showFailure(const QString& message)
{
    gui::showFailure(this, *m_dialogs, message);
}

void MainWindow::setActivePage(QWidget* page)
{
    const QSignalBlocker block(m_pages);
    m_pages->setCurrentWidget(page);
}

namespace {

// Lays out a widget and everything in it now, shown or not.
void layOutNow(QWidget* w)
{
    if (QLayout* l = w->layout()) {
        l->invalidate();
        l->activate();
    }
    for (QObject* o : w->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow())
            layOutNow(child);
}

// The local file a drop brings: the first of its files; empty when it
// brings none.
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // The path's own bytes, which toLocalFile() would not keep when
        // they are not UTF-8.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!bytes.isEmpty())
            return fileNameText(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    }
    return {};
}

} // namespace

void MainWindow::openFile(const QString& fileName)
{
    const bool dcp = fileName.endsWith(QStringLiteral(".dcp"), Qt::CaseInsensitive);
    if (dcp || fileName.endsWith(QStringLiteral(".dcu"), Qt::CaseInsensitive)) {
        // Made absolute now, so that the box and the proposal name this
        // file wherever the program started.
        const std::string absolute = absoluteFileName(fileNameBytes(fileName));
        if (dcp)
            m_generalInfo->proposeDcp(absolute);
        setActivePage(m_units);
        guarded(this, *m_dialogs, [&] { m_units->openFile(fileNameText(absolute)); });
        return;
    }
    setActivePage(m_generalInfo);
    guarded(this, *m_dialogs, [&] { m_generalInfo->openFileName(fileName); });
}

void MainWindow::openAtStart(const QString& fileName)
{
    setActivePage(m_generalInfo);
    QMetaObject::invokeMethod(
        this, [this, fileName] { openFile(fileName); }, Qt::QueuedConnection);
}

bool MainWindow::takeFileDrag(QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QString file = droppedFile(drop->mimeData());
    if (file.isEmpty())
        return false;
    // A copy: a source that offers to move the file must not delete it.
    if (drop->possibleActions() & Qt::CopyAction)
        drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // The load runs after the drop has ended, so that an error box does
    // not hold the file manager's drag.
    if (type == QEvent::Drop)
        QMetaObject::invokeMethod(
            this, [this, file] { openFile(file); }, Qt::QueuedConnection);
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!takeFileDrag(event))
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!takeFileDrag(event))
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (!takeFileDrag(event))
        event->ignore();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Other drops (text into a text box) stay the box's own.
    if (watched != this && takeFileDrag(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_sizesKept) {
        m_sizesKept = true;
        keepFixedSizes();
        // The remembered size and place, once the pages have fixed their
        // controls at the opening size (before the window is on screen).
        if (!m_pendingGeometry.isEmpty())
            restoreGeometry(std::exchange(m_pendingGeometry, QByteArray()));
    }
}

void MainWindow::keepFixedSizes()
{
    // The page in front is laid out at the opening size; the others have
    // not been yet: they are, in the same room, so that each page can fix
    // its controls at the size they have there.
    const QRect room = m_pages->currentWidget()->geometry();
    for (int i = 0; i < m_pages->count(); ++i) {
        QWidget* page = m_pages->widget(i);
        page->setGeometry(room);
        layOutNow(page);
    }
    m_generalInfo->keepFixedSizes();
    m_find->keepFixedSizes();
    m_system->keepFixedSizes();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Work that lets events through stops with the window (the folder
    // search would otherwise go on walking a disk with its window gone).
    m_session->stopAllWork();
    // A failed write loses only what this run would have remembered.
    if (m_settings)
        (void)m_settings->write(rememberedState());
    QWidget::closeEvent(event);
}

void MainWindow::showLoadedPackage()
{
    // The name as the General Info page shows it, on one line.
    const std::string& bytes = m_session->fileName();
    setWindowTitle(QStringLiteral("Quillon \u2014 ") + readableFileName(oneLineName(extractFileName(bytes))));
    // Remembered by its absolute name, wherever the next run starts.
    m_generalInfo->recentPackages().add(fileNameText(absoluteFileName(bytes)));
}

WindowState MainWindow::rememberedState() const
{
    WindowState state;
    state.geometry = m_pendingGeometry.isEmpty() ? saveGeometry() : m_pendingGeometry;
    state.page = m_pages->currentWidget()->objectName();
    state.folders = m_rememberingDialogs->folders();
    if (const QString folder = m_find->folder(); !folder.isEmpty())
        state.folders.insert(QStringLiteral("SmartFind"), folder);
    state.searchFolders = m_dependencies->searchFolders();
    state.recentPackages = m_generalInfo->recentPackages().files();
    return state;
}

void MainWindow::restoreRememberedState(const WindowState& state)
{
    for (int i = 0; i < m_pages->count(); ++i)
        if (!state.page.isEmpty() && m_pages->widget(i)->objectName() == state.page)
            setActivePage(m_pages->widget(i));
    QMap<QString, QString> folders = state.folders;
    m_find->showFolder(folders.take(QStringLiteral("SmartFind")));
    m_rememberingDialogs->setFolders(folders);
    m_dependencies->setSearchFolders(state.searchFolders);
    m_generalInfo->recentPackages().setFiles(state.recentPackages);
    if (!m_sizesKept)
        m_pendingGeometry = state.geometry;
    else if (!state.geometry.isEmpty())
        restoreGeometry(state.geometry);
}

Status MainWindow::useSettings(const SettingsFile& file)
{
    Result<WindowState> state = file.read();
    restoreRememberedState(state ? *state : WindowState{});
    m_settings = file;
    if (!state)
        return state.failure();
    return {};
}

void MainWindow::showPage()
{
    if (auto* page = dynamic_cast<ShownPage*>(m_pages->currentWidget()))
        page->pageShown();
}

void MainWindow::loadRequested(const QString& fileName)
{
    setActivePage(m_generalInfo);
    guarded(this, *m_dialogs, [&] { loadPackageFile(fileName); });
}

void MainWindow::searchRequested(const QString& fileName)
{
    m_find->prepareSearchFor(fileName);
    setActivePage(m_find);
}

void MainWindow::loadPackageFile(const QString& fileName)
{
    // The name may have come through a lossy conversion, or be shown the
    // way the edit shows it: it is looked up as bytes.
    const std::optional<std::string> bytes = existingFileBytes(fileName);
    if (!bytes)
        return;
    m_session->load(*bytes);
    if (m_session->failedStep())
        throw Error(m_session->failure());
}

void MainWindow::runListingPass()
{
    m_listing->run();
}

} // namespace quillon::gui
