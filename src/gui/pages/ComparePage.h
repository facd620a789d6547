#pragma once
// The Compare page: the loaded package and another build of it compared
// (deps/PackageComparison.h). The other package is chosen in a file box
// (typed, or picked with "..."); the loaded package is OLD and the other
// NEW until the roles are swapped. The page shows the facts, required
// packages and units that changed in a summary, and the exports removed,
// added and changed in three lists with their counts and declarations.
// Double-clicking an export of the loaded package asks for it to be shown
// on the Export page.

#include "deps/PackageComparison.h"
#include "package/LoadedPackage.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillon::gui {

class Dialogs;
class PackageSession;

class ComparePage : public QWidget {
    Q_OBJECT
public:
    // The columns of the three export lists: the raw name and its
    // declaration; the changed list shows the old and the new export.
    enum Column { NameColumn, DeclarationColumn, ColumnCount };
    // The role of column 0 that holds the loaded package's raw export name
    // of the row (empty when the row's export is only the other package's).
    static constexpr int LoadedNameRole = Qt::UserRole + 1;

    ComparePage(PackageSession& session, Dialogs& dialogs, QWidget* parent);
    ~ComparePage() override;

    // Reads the file in the file box as the other build and compares the
    // loaded package with it; a file that cannot be read as a package fails
    // with the reader's failure (shown once, in the error box) and empties
    // the lists.
    void compare();
    // Asks for the other package's file ("...") and compares.
    void chooseOtherFile();
    // The loaded package becomes NEW (or OLD again) and the comparison is
    // made anew, with the other build as it was read for the last one.
    void swapRoles();
    // The export of the current row of one of the lists, when it is the
    // loaded package's, is asked to be shown (exportRequested).
    void showExport(QTreeWidget* list);

    bool loadedIsOld() const { return m_loadedIsOld; }
    // The last comparison; null when none is shown.
    const PackageComparison* comparison() const { return m_comparison ? &*m_comparison : nullptr; }

    QLabel* LoadedRoleLabel = nullptr;   // "OLD:" or "NEW:"
    QLabel* LoadedFileLabel = nullptr;   // the loaded package's file
    QLabel* OtherRoleLabel = nullptr;    // "NEW:" or "OLD:"
    QLineEdit* OtherFileEdit = nullptr;  // the other package's file
    QPushButton* OtherFileBtn = nullptr; // "..."
    QPushButton* CompareBtn = nullptr;
    QPushButton* SwapBtn = nullptr;
    QLabel* SummaryLabel = nullptr;
    QLabel* RemovedLabel = nullptr; // "Removed exports (N):"
    QTreeWidget* RemovedList = nullptr;
    QLabel* AddedLabel = nullptr;
    QTreeWidget* AddedList = nullptr;
    QLabel* ChangedLabel = nullptr;
    QTreeWidget* ChangedList = nullptr;

signals:
    // The loaded package's export of this raw name is to be shown on the
    // Export page.
    void exportRequested(const QString& name);

private:
    void clearResult(const QString& summary);
    void showRoles();
    // Compares the loaded package with m_other in the current roles.
    void compareWithOther();
    void showComparison();

    PackageSession& m_session;
    Dialogs& m_dialogs;
    bool m_loadedIsOld = true;
    // The other build as the last comparison read it.
    std::shared_ptr<const LoadedPackage> m_other;
    std::optional<PackageComparison> m_comparison;
};

} // namespace quillon::gui
