#pragma once
// The Export page: the loaded package's named exports in a table, with the
// base address, image base and count in its status bar. The listing pass
// fills it (gui/ListingPass.h); it asks for the pass when it comes to the
// front before the pass has run, and empties itself when the session
// drops the package.

#include "gui/pages/ShownPage.h"
#include "package/ExportNames.h"
#include "package/LoadedPackage.h"
#include "package/MeterProtocol.h"

#include <QWidget>

#include <memory>

class QTableView;

namespace quillon::gui {

class ExportListModel;
class Dialogs;
class PackageSession;
class PanelStatusBar;

class ExportPage : public QWidget, public ShownPage {
    Q_OBJECT
public:
    ExportPage(PackageSession& session, Dialogs& dialogs, QWidget* parent);
    ~ExportPage() override;

    // Asks for the listing pass when it has not run for the loaded package.
    void pageShown() override;

    // Empties the list and lets go of the package.
    void clear();
    // The listing pass's part: the status panels, then every named export
    // of the package under the meter protocol. The page holds the package
    // while its rows and name table (which the Classes page reads through
    // names()) point into it.
    void fill(std::shared_ptr<const LoadedPackage> package, uint64_t baseAddress, MeterSink* meter);
    const ExportNameTable* names() const { return m_names.get(); }

    ExportListModel* model() const { return m_model; }
    // Selects the row of the export with this raw name and scrolls to it;
    // false when the list has none (before the listing pass, or a name
    // the package does not export).
    bool selectExport(const QString& rawName);

    QTableView* ExpFuncView = nullptr;
    PanelStatusBar* ExpFuncStatusBar = nullptr;

signals:
    // The listing pass is to run for the loaded package.
    void listingRequested();

private:
    PackageSession& m_session;
    Dialogs& m_dialogs;
    ExportListModel* m_model = nullptr;
    std::shared_ptr<const LoadedPackage> m_package;
    std::unique_ptr<ModuleExportNames> m_names; // points into m_package
};

} // namespace quillon::gui
