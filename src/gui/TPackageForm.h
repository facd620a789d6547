#pragma once
// Quillon's one main window: a page control with six pages. The window keeps
// the names of its controls and handlers; the logic lives in the core and
// each page's code is in its own file (TPackageForm*.cpp).

#include "package/TPackageModuleInfo.h"

#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace quillon::gui {

class Dialogs;
class SortedListBox;
class TMeterForm;
class TNeatoMeter;
class TBrowseEdit;
class TSStatusBar;

// Each page may keep state of its own, defined in its page file.
struct ExportPageState;
struct FindPageState;
struct SystemPageState;
struct SourcePageState;
template <class T>
struct PageStateDeleter {
    void operator()(T* p) const;
};
template <class T>
using PageState = std::unique_ptr<T, PageStateDeleter<T>>;
template <> void PageStateDeleter<ExportPageState>::operator()(ExportPageState*) const;
template <> void PageStateDeleter<FindPageState>::operator()(FindPageState*) const;
template <> void PageStateDeleter<SystemPageState>::operator()(SystemPageState*) const;
template <> void PageStateDeleter<SourcePageState>::operator()(SourcePageState*) const;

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

    // --- fields of the window
    bool ListingPending = true;
    QStringList SharedPackages;
    std::unique_ptr<TPackageModuleInfo> PackageModule;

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
    void PackageInfoProc(std::string_view name, int nameType, uint8_t unitFlags);
    void LoadBtnClick();
    void FileNameEditKeyDown(int key);
    void ContainListBoxClick();
    void RequireListBoxClick();
    void FindReqDPLBtnClick();
    void DPKViewBtnClick();
    void DPKFromDPLBtnClick();
    void DPKFromDCPBtnClick();
    // --- package source commands: additions


    // --- Export and Classes pages
    void ShowNamesBtnClick();
    void ClassUnitListBoxClick();
    void ClassDefListBoxClick();
    void ClassMemberListBoxClick();
    // --- Export and Classes pages: additions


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
    // --- SmartFind page: additions


    // --- System page
    void FillSystemPage();
    void KnownPackListViewChange();
    void LoadKnownPackBtnClick();
    void AddKnownPackBtnClick();
    // --- System page: additions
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


    // --- controls, named as their objectName
    QTabWidget* MainPageControl = nullptr;
    QWidget* GenInfoTabSheet = nullptr;
    QWidget* ExportTabSheet = nullptr;
    QWidget* ClassesTabSheet = nullptr;
    QWidget* FindTabSheet = nullptr;
    QWidget* SystemTabSheet = nullptr;
    QWidget* AboutTabSheet = nullptr;

    QLineEdit* FileNameEdit = nullptr;
    QPushButton* LoadBtn = nullptr;
    QLineEdit* DescriptionEdit = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QCheckBox* DesignCheck = nullptr;
    QCheckBox* RunTimeCheck = nullptr;
    QGroupBox* BuildGroup = nullptr;
    QCheckBox* RebAlwaysCheck = nullptr;
    QCheckBox* RebNeverCheck = nullptr;
    QGroupBox* ModTypeGroup = nullptr;
    QCheckBox* ModTypeUndefinedCheck = nullptr;
    QCheckBox* ModTypeEXECheck = nullptr;
    QCheckBox* ModTypePackageCheck = nullptr;
    QCheckBox* ModTypeLibraryCheck = nullptr;
    QListWidget* ContainListBox = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* MainUnitCheck = nullptr;
    QCheckBox* PackageUnitCheck = nullptr;
    QCheckBox* WeakUnitCheck = nullptr;
    QCheckBox* OrgWeakUnitCheck = nullptr;
    QCheckBox* ImplicitUnitCheck = nullptr;
    QCheckBox* WeakPackageUnitCheck = nullptr;
    SortedListBox* RequireListBox = nullptr;
    QPushButton* FindReqDPLBtn = nullptr;
    QGroupBox* GroupBox6 = nullptr;
    QPushButton* DPKViewBtn = nullptr;
    QPushButton* DPKFromDPLBtn = nullptr;
    QPushButton* DPKFromDCPBtn = nullptr;

    QTableView* ExpFuncView = nullptr;
    TSStatusBar* ExpFuncStatusBar = nullptr;

    SortedListBox* ClassUnitListBox = nullptr;
    SortedListBox* ClassDefListBox = nullptr;
    SortedListBox* ClassMemberListBox = nullptr;
    QPlainTextEdit* MethodMemo = nullptr;
    TSStatusBar* ClassStatusBar = nullptr;
    TNeatoMeter* ClassesOpMeter = nullptr;

    // The progress dialog of the listing pass, hidden until a pass runs.
    TMeterForm* MeterForm = nullptr;

    QTreeView* FindPackageShellTree = nullptr;
    QFileSystemModel* FindPackageShellModel = nullptr;
    QLineEdit* PackSearchMaskEdit = nullptr;
    QComboBox* PackSearchFilterCombo = nullptr;
    QPushButton* FindPackStartStopBTN = nullptr;
    QPushButton* FindPackLoadPackageBtn = nullptr;
    QPushButton* FindPackClearReportBtn = nullptr;
    QCheckBox* AutoClearReportCheck = nullptr;
    QCheckBox* FindPackSYSTEMOnlyCheck = nullptr;
    QTreeWidget* FindPackageListView = nullptr;
    TSStatusBar* SmartFindStatusBar = nullptr;

    QTreeWidget* KnownPackListView = nullptr;
    QPushButton* LoadKnownPackBtn = nullptr;
    TBrowseEdit* DefPackFilenameEdit = nullptr;
    QCheckBox* POShowDetailsCheck = nullptr;
    QCheckBox* POWarnOnRebuildCheck = nullptr;
    QCheckBox* DODetailedExcpCheck = nullptr;
    QCheckBox* DOWatchesOnTopCheck = nullptr;
    QCheckBox* DOCPURegisterCheck = nullptr;
    TBrowseEdit* PackDLLDiretoryEdit = nullptr;
    TBrowseEdit* PackDCPDiretoryEdit = nullptr;
    QLineEdit* LibPathEdit = nullptr;
    QPushButton* AddKnownPackBtn = nullptr;
    QPushButton* ModifyKnownPackBtn = nullptr;
    QPushButton* RemoveKnownPackBtn = nullptr;

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Image1 = nullptr;
    QToolButton* BackAboutBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGenInfoPage();
    void buildExportPage();
    void buildClassesPage();
    void buildFindPage();
    void buildSystemPage();
    void buildAboutPage();
    void clearExportList();

    std::shared_ptr<Dialogs> m_dialogs;
    // The name LoadPackageFile last put into FileNameEdit: as shown, and the
    // file's own bytes, which the shown text may not give back.
    QString m_fileNameShown;
    std::string m_fileNameBytes;

public:
    PageState<ExportPageState> m_exportState;
    PageState<FindPageState> m_findState;
    PageState<SystemPageState> m_systemState;
    PageState<SourcePageState> m_sourceState;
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
