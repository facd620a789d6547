#pragma once
// The Dependencies page: the loaded package's whole dependency set as a
// tree, the problems that would stop it from loading (the imports a found
// package does not export in groups, its row marked in the tree), the
// extra folders to search, and the set's graph drawn by Graphviz's dot
// program. The check
// itself is the core's (deps/DependencyResolver.h); the page runs it when it
// is brought to the front after a load and shows what it found.

#include "deps/DependencyResolver.h"
#include "gui/pages/ShownPage.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace quillon::gui {

class Dialogs;
class PackageSession;
class ProgressDialog;

class DependenciesPage : public QWidget, public ShownPage {
    Q_OBJECT
public:
    // The tree's columns.
    enum Column { NameColumn, StatusColumn, CompilerColumn, FileColumn, ColumnCount };
    // The role of column 0 that holds the package's index in the report.
    static constexpr int PackageIndexRole = Qt::UserRole + 1;
    // The role of column 0 that holds how many imports of its requirers the
    // package does not export (0 for most).
    static constexpr int MissingExportsRole = Qt::UserRole + 2;

    DependenciesPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent);
    ~DependenciesPage() override;

    // The page came to the front: checks the loaded package unless the page
    // already shows it; empties the page when nothing is loaded.
    void pageShown() override;
    // Checks the loaded package now, with the folders of the list.
    void checkLoadedPackage();

    // The last check's result; null before the first and after a failed one.
    const DependencyReport* report() const { return m_report ? &*m_report : nullptr; }

    // The extra folders searched after the package's own, as the list
    // shows them; setting them checks nothing.
    QStringList searchFolders() const;
    void setSearchFolders(const QStringList& folders);
    // The same folders as file names.
    std::vector<std::string> extraFolders() const;

    void addFolder();
    void removeFolder();
    void openDependency();
    void showGraph();

    // How long a check runs before the progress dialog shows (ms); small
    // sets finish before it and never show it.
    int meterDelay = 300;
    // How often the check lets pending events be handled before the dialog
    // shows (ms).
    int eventInterval = 20;

    QLabel* RootLabel = nullptr;
    QTreeView* DependencyTree = nullptr;
    QStandardItemModel* DependencyModel = nullptr;
    QLabel* ProblemLabel = nullptr;
    QListWidget* ProblemList = nullptr;
    QListWidget* SearchFolderList = nullptr;
    QPushButton* AddFolderBtn = nullptr;
    QPushButton* RemoveFolderBtn = nullptr;
    QPushButton* GraphBtn = nullptr;
    // The check's progress dialog, made at the first check that shows it.
    ProgressDialog* CheckMeterForm = nullptr;
    // Made at the first graph, then reused.
    QDialog* GraphDialog = nullptr;
    QLabel* GraphPicture = nullptr;

signals:
    // A found package is to be loaded on General Info.
    void loadRequested(const QString& fileName);
    // SmartFind is to be prepared to search for a missing package's file.
    void searchRequested(const QString& fileName);
    // The extra folders changed (added, removed or set).
    void searchFoldersChanged(const std::vector<std::string>& folders);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clearView();
    void showReport();
    void updateButtons();

    PackageSession& m_session;
    Dialogs& m_dialogs;
    WinePrefix m_prefix; // its system folder and the IDE's package folders are searched
    // The package the page shows; compared with the window's snapshot.
    std::weak_ptr<const LoadedPackage> m_shownFor;
    std::optional<DependencyReport> m_report;
    QString m_dotProgram; // empty when dot is not installed
    bool m_stopRequested = false;
};

} // namespace quillon::gui
