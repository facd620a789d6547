#include "gui/TPackageForm.h"

#include "gui/Dialogs.h"
#include "gui/FileNameLookup.h"
#include "gui/TBrowseEdit.h"
#include "gui/TMeterForm.h"
#include "gui/TNeatoMeter.h"
#include "gui/pages/AboutPage.h"
#include "gui/pages/ClassesPage.h"
#include "gui/pages/DependenciesPage.h"
#include "gui/pages/ExportPage.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/SmartFindPage.h"
#include "gui/pages/SystemPage.h"
#include "util/Error.h"
#include "util/FileNameText.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <unistd.h>

namespace quillon::gui {

int keyCode(const QKeyEvent* event)
{
    const int key = event->key();
    // Enter on the keypad counts as the Enter key too.
    return (key == Qt::Key_Return || key == Qt::Key_Enter) ? 13 : key;
}

TPackageForm::TPackageForm(std::shared_ptr<Dialogs> dialogs, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs ? std::move(dialogs) : std::make_shared<QtDialogs>())
{
    setObjectName(QStringLiteral("PackageForm"));
    setWindowTitle(QStringLiteral("Quillon"));
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);

    MainPageControl = new QTabWidget(this);
    MainPageControl->setObjectName(QStringLiteral("MainPageControl"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(MainPageControl);

    GenInfoTabSheet = new GeneralInfoPage(*this, nullptr);
    MainPageControl->addTab(GenInfoTabSheet, QStringLiteral("General Info"));
    ExportTabSheet = new ExportPage(*this, nullptr);
    MainPageControl->addTab(ExportTabSheet, QStringLiteral("Export"));
    ClassesTabSheet = new ClassesPage(*this, nullptr);
    MainPageControl->addTab(ClassesTabSheet, QStringLiteral("Classes"));
    FindTabSheet = new SmartFindPage(*this, nullptr);
    MainPageControl->addTab(FindTabSheet, QStringLiteral("SmartFind"));
    SystemTabSheet = new SystemPage(*this, nullptr);
    MainPageControl->addTab(SystemTabSheet, QStringLiteral("System"));
    DependenciesTabSheet = new DependenciesPage(*this, nullptr);
    MainPageControl->addTab(DependenciesTabSheet, QStringLiteral("Dependencies"));
    AboutTabSheet = new AboutPage(*this, nullptr);
    MainPageControl->addTab(AboutTabSheet, QStringLiteral("About"));

    // Every page's tab stays in sight: the window is as wide as its tabs.
    MainPageControl->tabBar()->setUsesScrollButtons(false);
    setActivePage(AboutTabSheet);
    connect(MainPageControl, &QTabWidget::currentChanged, this,
            [this] { guarded([this] { MainPageControlChange(); }); });

    // The window opens small, as the IDE's own tool windows are: 451 x 354,
    // or what the pages need at least with this system's fonts. It never
    // gets smaller than that; enlarged, the lists and views grow with it
    // (see keepFixedSizes).
    const QSize opening = minimumSizeHint().expandedTo(QSize(451, 354));
    setMinimumSize(opening);
    resize(opening);
    move(114, 60);

    // A file dropped anywhere on the window loads; the text boxes, which
    // take drops of their own, pass a file on to the window. The default
    // package's box keeps its own drop: a file dropped there is its text.
    setAcceptDrops(true);
    for (QWidget* w : findChildren<QWidget*>())
        if (w->acceptDrops() && w != SystemTabSheet->DefPackFilenameEdit &&
            !SystemTabSheet->DefPackFilenameEdit->isAncestorOf(w))
            w->installEventFilter(this);

    // The window's own creation: a failure is shown at once and start-up goes on.
    guarded([this] { FormCreate(); });
    // Then the progress dialog, hidden until a listing pass shows it.
    MeterForm = new TMeterForm(this);
    MeterForm->hide();
}

TPackageForm::~TPackageForm()
{
    // The lists that point into the module go before the module.
    ClassesTabSheet->reset();
    ExportTabSheet->clear();
    FormDestroy();
}

void TPackageForm::showFailure(const QString& message)
{
    QString text = QString::fromUtf8(errorBoxText(message.toStdString()));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_dialogs->showError(this, text);
}

void TPackageForm::setActivePage(QWidget* page)
{
    const QSignalBlocker block(MainPageControl);
    MainPageControl->setCurrentWidget(page);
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

void TPackageForm::openFile(const QString& fileName)
{
    setActivePage(GenInfoTabSheet);
    if (fileName.endsWith(QStringLiteral(".dcp"), Qt::CaseInsensitive)) {
        // Made absolute now: the package source commands change the
        // current folder.
        std::string bytes = fileNameBytes(fileName);
        if (!bytes.empty() && bytes.front() != '/') {
            std::string folder(4096, '\0');
            if (::getcwd(folder.data(), folder.size()))
                bytes = std::string(folder.c_str()) + '/' + bytes;
        }
        GenInfoTabSheet->proposeDcp(bytes);
        return;
    }
    GenInfoTabSheet->FileNameEdit->setText(fileName);
    guarded([this] { FileNameEditKeyDown(13); });
}

void TPackageForm::openAtStart(const QString& fileName)
{
    setActivePage(GenInfoTabSheet);
    QMetaObject::invokeMethod(
        this, [this, fileName] { openFile(fileName); }, Qt::QueuedConnection);
}

bool TPackageForm::takeFileDrag(QEvent* event)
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

void TPackageForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!takeFileDrag(event))
        event->ignore();
}

void TPackageForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (!takeFileDrag(event))
        event->ignore();
}

void TPackageForm::dropEvent(QDropEvent* event)
{
    if (!takeFileDrag(event))
        event->ignore();
}

bool TPackageForm::eventFilter(QObject* watched, QEvent* event)
{
    // Other drops (text into a text box) stay the box's own.
    if (watched != this && takeFileDrag(event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TPackageForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_sizesKept) {
        m_sizesKept = true;
        keepFixedSizes();
    }
}

void TPackageForm::keepFixedSizes()
{
    // The page in front is laid out at the opening size; the others have
    // not been yet: they are, in the same room, so that each page can fix
    // its controls at the size they have there.
    const QRect room = MainPageControl->currentWidget()->geometry();
    for (int i = 0; i < MainPageControl->count(); ++i) {
        QWidget* page = MainPageControl->widget(i);
        page->setGeometry(room);
        layOutNow(page);
    }
    GenInfoTabSheet->keepFixedSizes();
    FindTabSheet->keepFixedSizes();
    SystemTabSheet->keepFixedSizes();
}

void TPackageForm::FormCreate()
{
    Package.reset();
    ListingPending = true;
    SharedPackages.clear();
    FillSystemPage();
}

void TPackageForm::FormDestroy()
{
    SharedPackages.clear();
    Package.reset();
}

void TPackageForm::MainPageControlChange()
{
    const QWidget* page = MainPageControl->currentWidget();
    if ((page == ExportTabSheet || page == ClassesTabSheet) && ListingPending && Package)
        ShowNamesBtnClick();
    // The dependency check runs when its page comes to the front after a load.
    if (page == DependenciesTabSheet)
        DependenciesTabSheet->pageShown();
}

void TPackageForm::BackAboutBtnClick()
{
    setActivePage(GenInfoTabSheet);
}

// --- the load path

void TPackageForm::LoadPackageFile(const QString& fileName)
{
    // A name that names no file (a folder does not count) changes nothing.
    // The name may have come through a lossy conversion, or be shown the
    // way the edit shows it: it is looked up as bytes.
    const std::optional<std::string> bytes = existingFileBytes(fileName);
    if (!bytes)
        return;
    LoadModule(fileNameText(*bytes));
    GenInfoTabSheet->showFileName(*bytes);
    // Each step shows what it read; a failed step ends the load there and
    // leaves what the steps before it showed.
    if (m_load.failedStep == LoadedPackage::Step::Description)
        throw Error(m_load.message);
    GenInfoTabSheet->showDescription(*Package);
    CheckContentBtnClick();
    if (m_load.failedStep == LoadedPackage::Step::ExportDirectory)
        throw Error(m_load.message);
    BaseAddress = Package->baseAddress();
    BaseAddress64 = Package->baseAddress64();
}

void TPackageForm::LoadModule(const QString& fileName)
{
    ResetPackageView();
    PackageFileName = fileNameBytes(fileName);
    m_load = LoadedPackage::attempt(PackageFileName);
    Package = m_load.package ? m_load.package : m_load.partial;
    if (!Package)
        throw Error(m_load.message);
    GenInfoTabSheet->enableSourceCommands();
}

void TPackageForm::ResetPackageView()
{
    m_load = {};
    ListingPending = true;
    ClassesTabSheet->reset();
    GenInfoTabSheet->reset();
    // The export rows point into the package: they go before it.
    ExportTabSheet->clear();
    Package.reset();
    PackageFileName.clear();
}

void TPackageForm::CheckContentBtnClick()
{
    if (!Package || m_load.failedStep == LoadedPackage::Step::PackageInfo)
        throw Error(m_load.failedStep ? m_load.message
                                      : std::string("Cannot access package information for package ''"));
    GenInfoTabSheet->showPackageInfo(*Package);
}

// --- the listing pass of the Export and Classes pages

void TPackageForm::ShowNamesBtnClick()
{
    if (!Package)
        return;
    ListingPending = false;
    MeterForm->show();
    QApplication::processEvents();
    ClassesTabSheet->clearLists();
    ExportTabSheet->fill(Package->module(), BaseAddress64, MeterForm->ExpFuncMeter, Package->nameEncoding());
    ClassesTabSheet->fill(*ExportTabSheet->names(), containedUnitsOf(*Package), Package->nameEncoding(),
                          readsMangledNames(*Package));
    MeterForm->close();
}

// --- forwards to the pages

void TPackageForm::LoadBtnClick()
{
    GenInfoTabSheet->LoadBtnClick();
}
void TPackageForm::FileNameEditKeyDown(int key)
{
    GenInfoTabSheet->FileNameEditKeyDown(key);
}
void TPackageForm::ContainListBoxClick()
{
    GenInfoTabSheet->ContainListBoxClick();
}
void TPackageForm::RequireListBoxClick()
{
    GenInfoTabSheet->RequireListBoxClick();
}
void TPackageForm::FindReqDPLBtnClick()
{
    GenInfoTabSheet->FindReqDPLBtnClick();
}
void TPackageForm::DPKViewBtnClick()
{
    GenInfoTabSheet->DPKViewBtnClick();
}
void TPackageForm::DPKFromDPLBtnClick()
{
    GenInfoTabSheet->DPKFromDPLBtnClick();
}
void TPackageForm::DPKFromDCPBtnClick()
{
    GenInfoTabSheet->DPKFromDCPBtnClick();
}

void TPackageForm::ClassUnitListBoxClick()
{
    ClassesTabSheet->ClassUnitListBoxClick();
}
void TPackageForm::ClassDefListBoxClick()
{
    ClassesTabSheet->ClassDefListBoxClick();
}
void TPackageForm::ClassMemberListBoxClick()
{
    ClassesTabSheet->ClassMemberListBoxClick();
}

void TPackageForm::PackSearchFilterComboChange()
{
    FindTabSheet->PackSearchFilterComboChange();
}
void TPackageForm::PackSearchMaskEditKeyDown(int key)
{
    FindTabSheet->PackSearchMaskEditKeyDown(key);
}
void TPackageForm::FindPackStartStopBTNClick()
{
    FindTabSheet->FindPackStartStopBTNClick();
}
void TPackageForm::FindPackClearReportBtnClick()
{
    FindTabSheet->FindPackClearReportBtnClick();
}
void TPackageForm::FindPackSYSTEMOnlyCheckClick()
{
    FindTabSheet->FindPackSYSTEMOnlyCheckClick();
}
void TPackageForm::FindPackageShellTreeChange()
{
    FindTabSheet->FindPackageShellTreeChange();
}
void TPackageForm::FindPackageListViewClick()
{
    FindTabSheet->FindPackageListViewClick();
}
void TPackageForm::FindPackLoadPackageBtnClick()
{
    FindTabSheet->FindPackLoadPackageBtnClick();
}
void TPackageForm::FindPackageListViewDblClick()
{
    FindTabSheet->FindPackageListViewDblClick();
}
void TPackageForm::FindPackageListViewKeyDown(int key)
{
    FindTabSheet->FindPackageListViewKeyDown(key);
}
void TPackageForm::FindPackageFileAddFile(const QString& fileName)
{
    FindTabSheet->FindPackageFileAddFile(fileName);
}
void TPackageForm::FindPackageFileEndSearch()
{
    FindTabSheet->FindPackageFileEndSearch();
}

void TPackageForm::FillSystemPage()
{
    SystemTabSheet->FillSystemPage();
}
void TPackageForm::KnownPackListViewChange()
{
    SystemTabSheet->KnownPackListViewChange();
}
void TPackageForm::LoadKnownPackBtnClick()
{
    SystemTabSheet->LoadKnownPackBtnClick();
}
void TPackageForm::AddKnownPackBtnClick()
{
    SystemTabSheet->AddKnownPackBtnClick();
}
void TPackageForm::KnownPackListViewKeyDown(int key)
{
    SystemTabSheet->KnownPackListViewKeyDown(key);
}
void TPackageForm::DefPackFilenameEditChange()
{
    SystemTabSheet->DefPackFilenameEditChange();
}
void TPackageForm::PackDLLDiretoryEditChange()
{
    SystemTabSheet->PackDLLDiretoryEditChange();
}
void TPackageForm::PackDCPDiretoryEditChange()
{
    SystemTabSheet->PackDCPDiretoryEditChange();
}
void TPackageForm::LibPathEditChange()
{
    SystemTabSheet->LibPathEditChange();
}
void TPackageForm::POShowDetailsCheckClick()
{
    SystemTabSheet->POShowDetailsCheckClick();
}
void TPackageForm::POWarnOnRebuildCheckClick()
{
    SystemTabSheet->POWarnOnRebuildCheckClick();
}
void TPackageForm::DODetailedExcpCheckClick()
{
    SystemTabSheet->DODetailedExcpCheckClick();
}
void TPackageForm::DOWatchesOnTopCheckClick()
{
    SystemTabSheet->DOWatchesOnTopCheckClick();
}
void TPackageForm::DOCPURegisterCheckClick()
{
    SystemTabSheet->DOCPURegisterCheckClick();
}

} // namespace quillon::gui
