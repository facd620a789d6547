#pragma once
// The Export page: the loaded package's named exports in a table, with the
// base address, image base and count in its status bar.

#include "package/ExportNames.h"
#include "package/MeterProtocol.h"

#include <QWidget>

#include <memory>

class QTableView;

namespace quillon::gui {

class ExportListModel;
class Dialogs;
class TSStatusBar;

class ExportPage : public QWidget {
    Q_OBJECT
public:
    ExportPage(Dialogs& dialogs, QWidget* parent);
    ~ExportPage() override;

    // Empties the list; the rows and the name table point into the loaded
    // module, so this runs before the module is let go.
    void clear();
    // The listing pass's part: the status panels, then every named export
    // of module under the meter protocol. The name table stays for the
    // Classes page (names()). Names read under encoding.
    void fill(const TPackageModuleInfo& module, uint64_t baseAddress, MeterSink* meter,
              NameEncoding encoding = NameEncoding::Ansi);
    const ExportNameTable* names() const { return m_names.get(); }

    ExportListModel* model() const { return m_model; }

    QTableView* ExpFuncView = nullptr;
    TSStatusBar* ExpFuncStatusBar = nullptr;

private:
    Dialogs& m_dialogs;
    ExportListModel* m_model = nullptr;
    std::unique_ptr<ModuleExportNames> m_names;
};

} // namespace quillon::gui
