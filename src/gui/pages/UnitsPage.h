#pragma once
// The Units page: the compiled units of a compiled package (.dcp) or of one
// compiled unit (.dcu), and the interface of the selected one as Pascal.
//
// The file is chosen in a file box (typed, or picked with "..."); when a
// package is loaded, the box takes its compiled package when one is found
// (deps/CompiledPackageSearch.h: the package's folder, the IDE's DCP output
// folders, the Dependencies page's folders), which opens when the page
// comes to the front. Opening reads the package's unit table and only the
// magic of each unit, so that the list shows at once; how far each unit
// reads is found while the window is idle, a few units at a time, and a
// selected unit is read whole at once. The selected unit's interface shows
// with syntax colouring, narrowed by the filter to the declarations whose
// name holds its text, and "Save as .pas..." writes it as a regenerated
// file.

#include "gui/pages/ShownPage.h"
#include "platform/WholeFile.h"
#include "platform/WinePrefix.h"
#include "units/UnitPascal.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTimer;
class QTreeView;

namespace quillon {
struct PackageUnitImages;
}

namespace quillon::gui {

class Dialogs;
class PackageSession;
class PanelStatusBar;
class PascalHighlighter;
class UnitListModel;

class UnitsPage : public QWidget, public ShownPage {
    Q_OBJECT
public:
    // prefix: whose IDEs' DCP output folders are searched for the loaded
    // package's compiled package.
    UnitsPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent);
    ~UnitsPage() override;

    // Opens the file in the file box when it is not the one open.
    void pageShown() override;

    // Opens a compiled package or unit (a name ending in .dcu is a unit,
    // any other a package): the box shows it and the list its units, the
    // first selected. Fails (Error) with the reader's message, the list
    // then empty.
    void openFile(const QString& fileName);
    // Opens the file in the file box (as typed), when it is not open yet.
    void openFileInBox();
    // Asks for the file ("...") and opens it.
    void chooseFile();
    // Shows the interface of the list's selected unit.
    void showSelectedUnit();
    // Narrows the shown interface to the filter's text (at once, or after a
    // pause in the typing for a unit of thousands of declarations).
    void applyFilter();
    // Asks for a file and writes the shown unit's interface to it.
    void saveAsPas();
    // The declaration of class (or any name) of unit, from the loaded
    // package's compiled package: it is opened, the unit selected and the
    // interface filtered to the name and shown at its declaration. Fails
    // (Error, NotFound) when no compiled package is found for the loaded
    // package, or it holds no such unit.
    void showDeclaration(const QString& unit, const QString& name);

    // The compiled package found for the loaded package; nullopt when none
    // was found or no package is loaded.
    std::optional<std::string> loadedPackageDcp();
    // Where compiled packages are also looked for (the Dependencies page's
    // folders).
    void setExtraFolders(const std::vector<std::string>& folders) { m_extraFolders = folders; }

    // What is shown: the open file (empty when none), the selected unit's
    // interface (null when none is shown).
    const std::string& openFileName() const { return m_openPath; }
    const UnitPascal* shownUnit() const { return m_pascal ? &*m_pascal : nullptr; }
    UnitListModel* unitList() const { return m_model; }
    // Reads how far each unit not yet read reads, now (the idle pass's work
    // all at once).
    void readAllStates();

    QLineEdit* UnitFileEdit = nullptr;
    QPushButton* UnitFileBtn = nullptr; // "..."
    QSplitter* UnitSplitter = nullptr;
    QTreeView* UnitListView = nullptr;
    QLineEdit* UnitFilterEdit = nullptr;
    QPushButton* UnitSaveBtn = nullptr;
    QPlainTextEdit* UnitSourceMemo = nullptr;
    PanelStatusBar* UnitStatusBar = nullptr;

private:
    struct OpenFile;
    // The names the loaded package's compiled package is looked for by
    // ("DemoCtl70.dcp or DemoCtl.dcp").
    std::string wantedNames() const;
    void clearUnits();
    void followPackage();
    // Reads the unit of row whole; its state is set in the list.
    struct ReadUnit;
    ReadUnit readRow(int row) const;
    void readSomeStates();
    void selectRow(int row);
    int selectedRow() const;
    void showText();
    void setMessage(const QString& text);

    PackageSession& m_session;
    Dialogs& m_dialogs;
    WinePrefix m_prefix;
    std::vector<std::string> m_extraFolders;
    std::optional<std::vector<std::string>> m_ideFolders; // read at the first look-up
    UnitListModel* m_model = nullptr;
    PascalHighlighter* m_highlighter = nullptr;
    QTimer* m_stateTimer = nullptr;
    QTimer* m_filterTimer = nullptr;
    std::unique_ptr<OpenFile> m_open;
    std::string m_openPath;
    // The box holds the loaded package's compiled package, to be opened
    // when the page comes to the front.
    bool m_boxFromPackage = false;
    std::optional<UnitPascal> m_pascal;
    QString m_shownProblem; // the shown unit's fault, when it reads in part
};

} // namespace quillon::gui
