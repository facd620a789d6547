#pragma once
// Quillon's one main window: a page control with seven pages, each a class
// of its own (gui/pages/). The window holds the loaded package's snapshot,
// which the pages show, runs the one load path and the listing pass that
// fills the Export and Classes pages, and keeps every handler's name as a
// forward to the page that owns it.

#include "package/LoadedPackage.h"

#include <QWidget>

#include <memory>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QShowEvent;
class QTabWidget;

namespace quillon::gui {

class AboutPage;
class ClassesPage;
class DependenciesPage;
class Dialogs;
class ExportPage;
class GeneralInfoPage;
class SmartFindPage;
class SystemPage;
class TMeterForm;

// The key code the handlers get: Enter, also on the keypad, is 13.
int keyCode(const QKeyEvent* event);

class TPackageForm : public QWidget {
    Q_OBJECT
public:
    // dialogs: where every dialog and message box goes (tests pass a
    // ScriptedDialogs); nullptr means real ones.
    explicit TPackageForm(std::shared_ptr<Dialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TPackageForm() override;

    Dialogs& dialogs() const { return *m_dialogs; }

    // Runs a handler; a failure is shown in the error box and the program
    // goes on with whatever state the failure left.
    template <class F>
    void guarded(F&& f);
    void showFailure(const QString& message);

    // Selects a page without raising the page-change event.
    void setActivePage(QWidget* page);

    // A file handed over from outside the window (the command line, a
    // drop), on the General Info page: a compiled package (.dcp) is what
    // the next "Extract from DCP" proposes; any other file loads as its
    // name typed into the file name box and Enter do.
    void openFile(const QString& fileName);
    // The command line's file: the General Info page at once, the file
    // itself once the window is shown, so that an error box has its window.
    void openAtStart(const QString& fileName);

    // --- fields of the window
    bool ListingPending = true;
    QStringList SharedPackages;
    // The loaded package: what the pages show. After a load that failed
    // past opening the file, what was read before the failing step; null
    // when no package is open.
    std::shared_ptr<const LoadedPackage> Package;
    // The name of the last load attempt, as loaded (the file's bytes).
    std::string PackageFileName;
    // Where the module counts as loaded, as the last load that read its
    // export directory left it; a later failed load keeps it. BaseAddress
    // is cut to the 32 bits the package source takes; BaseAddress64 is the
    // whole value, which the Export page shows.
    uint32_t BaseAddress = 0;
    uint64_t BaseAddress64 = 0;

    // --- window events
    void FormCreate();
    void FormDestroy();
    void MainPageControlChange();
    void BackAboutBtnClick();

    // --- General Info page
    void LoadPackageFile(const QString& fileName);
    void LoadModule(const QString& fileName);
    void ResetPackageView();
    void CheckContentBtnClick();
    void LoadBtnClick();
    void FileNameEditKeyDown(int key);
    void ContainListBoxClick();
    void RequireListBoxClick();
    void FindReqDPLBtnClick();
    void DPKViewBtnClick();
    void DPKFromDPLBtnClick();
    void DPKFromDCPBtnClick();

    // --- Export and Classes pages
    void ShowNamesBtnClick();
    void ClassUnitListBoxClick();
    void ClassDefListBoxClick();
    void ClassMemberListBoxClick();

    // --- SmartFind page
    void PackSearchFilterComboChange();
    void PackSearchMaskEditKeyDown(int key);
    void FindPackStartStopBTNClick();
    void FindPackClearReportBtnClick();
    void FindPackSYSTEMOnlyCheckClick();
    void FindPackageShellTreeChange();
    void FindPackageListViewClick();
    void FindPackLoadPackageBtnClick();
    void FindPackageListViewDblClick();
    void FindPackageListViewKeyDown(int key);
    void FindPackageFileAddFile(const QString& fileName);
    void FindPackageFileEndSearch();

    // --- System page
    void FillSystemPage();
    void KnownPackListViewChange();
    void LoadKnownPackBtnClick();
    void AddKnownPackBtnClick();
    void KnownPackListViewKeyDown(int key);
    void DefPackFilenameEditChange();
    void PackDLLDiretoryEditChange();
    void PackDCPDiretoryEditChange();
    void LibPathEditChange();
    void POShowDetailsCheckClick();
    void POWarnOnRebuildCheckClick();
    void DODetailedExcpCheckClick();
    void DOWatchesOnTopCheckClick();
    void DOCPURegisterCheckClick();

    // --- the page control and its pages, named as their objectName
    QTabWidget* MainPageControl = nullptr;
    GeneralInfoPage* GenInfoTabSheet = nullptr;
    ExportPage* ExportTabSheet = nullptr;
    ClassesPage* ClassesTabSheet = nullptr;
    SmartFindPage* FindTabSheet = nullptr;
    SystemPage* SystemTabSheet = nullptr;
    DependenciesPage* DependenciesTabSheet = nullptr;
    AboutPage* AboutTabSheet = nullptr;

    // The progress dialog of the listing pass, hidden until a pass runs.
    TMeterForm* MeterForm = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Fixes the size of the controls that keep theirs when the window
    // grows, as the pages are laid out at the opening size.
    void keepFixedSizes();
    // A drag over the window or over one of its text boxes: a file is
    // taken and loaded; true when the event was a file's.
    bool takeFileDrag(QEvent* event);

    std::shared_ptr<Dialogs> m_dialogs;
    bool m_sizesKept = false;
    // What a load left to report after its Open step: the failing step and
    // its message, shown by the step of LoadPackageFile that would have
    // shown what failed.
    LoadedPackage::Attempt m_load;
};

template <class F>
void TPackageForm::guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        showFailure(QString::fromUtf8(e.what()));
    }
}

} // namespace quillon::gui
