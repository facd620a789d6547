#pragma once
// The Export page: the loaded package's named exports in a table, with the
// base address, image base and count in its status bar.

#include "package/ExportNames.h"
#include "package/LoadedPackage.h"
#include "package/MeterProtocol.h"

#include <QWidget>

#include <memory>

class QTableView;

namespace quillon::gui {

class ExportListModel;
class Dialogs;
class PanelStatusBar;

class ExportPage : public QWidget {
    Q_OBJECT
public:
    ExportPage(Dialogs& dialogs, QWidget* parent);
    ~ExportPage() override;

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

private:
    Dialogs& m_dialogs;
    ExportListModel* m_model = nullptr;
    std::shared_ptr<const LoadedPackage> m_package;
    std::unique_ptr<ModuleExportNames> m_names; // points into m_package
};

} // namespace quillon::gui
