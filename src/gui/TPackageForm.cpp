#include "gui/TPackageForm.h"

#include "gui/Dialogs.h"
#include "gui/TMeterForm.h"
#include "util/Error.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon::gui {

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

    auto addPage = [this](QWidget*& page, const char* name, const char* caption) {
        page = new QWidget(MainPageControl);
        page->setObjectName(QLatin1String(name));
        MainPageControl->addTab(page, QLatin1String(caption));
    };
    addPage(GenInfoTabSheet, "GenInfoTabSheet", "General Info");
    addPage(ExportTabSheet, "ExportTabSheet", "Export");
    addPage(ClassesTabSheet, "ClassesTabSheet", "Classes");
    addPage(FindTabSheet, "FindTabSheet", "SmartFind");
    addPage(SystemTabSheet, "SystemTabSheet", "System");
    addPage(AboutTabSheet, "AboutTabSheet", "About");

    buildGenInfoPage();
    buildExportPage();
    buildClassesPage();
    buildFindPage();
    buildSystemPage();
    buildAboutPage();

    setActivePage(AboutTabSheet);
    connect(MainPageControl, &QTabWidget::currentChanged, this, [this] { guarded([this] { MainPageControlChange(); }); });

    // A small window of fixed size, as the IDE's own tool windows are: 451 x
    // 354, or what the pages need at least with this system's fonts.
    setFixedSize(minimumSizeHint().expandedTo(QSize(451, 354)));
    move(114, 60);

    // The window's own creation: a failure is shown at once and start-up goes on.
    guarded([this] { FormCreate(); });
    // Then the progress dialog, hidden until a listing pass shows it.
    MeterForm = new TMeterForm(this);
    MeterForm->hide();
}

TPackageForm::~TPackageForm()
{
    // The lists that point into the module go before the module.
    clearExportList();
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

void TPackageForm::FormCreate()
{
    PackageModule = std::make_unique<TPackageModuleInfo>();
    ListingPending = true;
    SharedPackages.clear();
    FillSystemPage();
}

void TPackageForm::FormDestroy()
{
    SharedPackages.clear();
    PackageModule.reset();
}

void TPackageForm::MainPageControlChange()
{
    const QWidget* page = MainPageControl->currentWidget();
    if (!page)
        return;
    const QString name = page->objectName();
    if ((name == QLatin1String("ExportTabSheet") || name == QLatin1String("ClassesTabSheet")) && ListingPending &&
        PackageModule && PackageModule->Handle != 0)
        ShowNamesBtnClick();
}

void TPackageForm::BackAboutBtnClick()
{
    setActivePage(GenInfoTabSheet);
}

bool TPackageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == AboutTabSheet && event->type() == QEvent::Resize) {
        // The picture stays centred on its page, its shadow 4 pixels off.
        const int x = std::max(0, (AboutTabSheet->width() - Panel1->width() - 4) / 2);
        const int y = std::max(0, (AboutTabSheet->height() - Panel1->height() - 4) / 2);
        Panel1->move(x, y);
        Panel2->move(x + 4, y + 4);
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter on the keypad counts as the Enter key too.
        const int code = (key == Qt::Key_Return || key == Qt::Key_Enter) ? 13 : key;
        if (watched == FileNameEdit) {
            guarded([&] { FileNameEditKeyDown(code); });
            return code == 13;
        }
        if (watched == PackSearchMaskEdit) {
            guarded([&] { PackSearchMaskEditKeyDown(code); });
            return code == 13;
        }
        if (watched == static_cast<QObject*>(KnownPackListView)) {
            guarded([&] { KnownPackListViewKeyDown(code); });
            return false;
        }
        if (watched == static_cast<QObject*>(FindPackageListView)) {
            guarded([&] { FindPackageListViewKeyDown(code); });
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillon::gui
