#pragma once
// The SmartFind page: a folder search for package-related files and its
// report. The search (search/FolderSearch.h) and the row texts
// (search/FindReport.h) are the core's; the page moves data between them
// and its controls.

#include "gui/models/FindReportModel.h"
#include "search/FindReport.h"
#include "search/PackageContent.h"

#include "platform/WinePrefix.h"
#include <QElapsedTimer>

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace quillon {
class FolderSearch;
}

namespace quillon::gui {

class Dialogs;
class PackageSession;
class PanelStatusBar;

class SmartFindPage : public QWidget {
    Q_OBJECT
public:
    SmartFindPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent);
    ~SmartFindPage() override;

    // "Find Required": the package library type, the whole disk, the mask
    // NAME.DPL, no content condition; the search is not started.
    void prepareSearchFor(const QString& packageName);
    // Called once the page is laid out at the window's opening size: the
    // search options keep their size at the top right, the folder tree and
    // the report share the room the window gains.
    void keepFixedSizes();
    // The folder tree's selected folder (empty when none), and the folder to
    // select in it, shown and scrolled to (one that is not there changes
    // nothing): what the window remembers between runs.
    QString folder() const;
    void showFolder(const QString& path);
    // The IDE's shared packages, which the report's rows mark.
    void setSharedPackages(const QStringList& files);

    void chooseFileType();
    // The content condition's kind was chosen: its text box is enabled for
    // every kind but "(none)".
    void chooseConditionKind();
    // The condition the row asks for at the next start; none when its kind
    // is "(none)" or its text is empty.
    std::vector<ContentCondition> contentConditions() const;
    void handleMaskKey(int key);
    void startOrStopSearch();
    void clearReport();
    void toggleSystemOnly();
    void selectFolder();
    void selectReportRow();
    void loadSelectedFile();
    void openReportRow();
    void handleReportKey(int key);
    void addFoundFile(const QString& fileName);
    void finishSearch();

    QTreeView* FindPackageShellTree = nullptr;
    QFileSystemModel* FindPackageShellModel = nullptr;
    QLineEdit* PackSearchMaskEdit = nullptr;
    QComboBox* PackSearchFilterCombo = nullptr;
    // The content condition ("Contains:"): its kind ("(none)", "Unit",
    // "Class", "Symbol") and its text.
    QComboBox* PackSearchConditionCombo = nullptr;
    QLineEdit* PackSearchConditionEdit = nullptr;
    QPushButton* FindPackStartStopBTN = nullptr;
    QPushButton* FindPackLoadPackageBtn = nullptr;
    QPushButton* FindPackClearReportBtn = nullptr;
    QCheckBox* AutoClearReportCheck = nullptr;
    QCheckBox* FindPackSYSTEMOnlyCheck = nullptr;
    QTreeView* FindPackageListView = nullptr;
    FindReportModel* FindPackageListModel = nullptr;
    PanelStatusBar* SmartFindStatusBar = nullptr;

signals:
    // A found package is to be loaded on General Info.
    void loadRequested(const QString& fileName);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPendingRows();
    // The selected report row, -1 when none.
    int selectedReportRow() const;

    PackageSession& m_session;
    Dialogs& m_dialogs;
    WinePrefix m_prefix;                        // where the system folder and the shared packages are
    bool m_running = false;                     // set by a start, cleared by the end
    std::unique_ptr<FolderSearch> m_search;     // FindPackageFile
    QStringList m_sharedPackages;               // the IDE's, as the System page read them
    SharedFileList m_shared;                    // SharedPackages in both forms, made at each start
    std::vector<ContentCondition> m_conditions; // of the running search, taken at its start
    size_t m_skipped = 0;                       // files of the search that were no package
    size_t m_skippedShown = 0;                  // the count the status panel shows
    std::vector<FindReportRow> m_pendingRows;   // made, not yet in the list
    QElapsedTimer m_shownClock;                 // since rows were last added to the list
};

} // namespace quillon::gui
