#pragma once
// Quillon's one main window: a page control with ten pages (General Info,
// Export, Classes, Units, SmartFind, System, Dependencies, Resources,
// Compare, About), each a class of its own (gui/pages/). The window makes the
// package session and the pages and wires them: the pages follow the
// session through its signals, and ask through their own for what only
// the window can do (load a file on General Info, prepare a SmartFind
// search, bring a page to the front, run the listing pass that fills the
// Export and Classes pages). The window uses the pages' functions and
// signals only, never their controls; a page that acts when it comes to
// the front is a ShownPage (gui/pages/ShownPage.h).
//
// Who owns what: the session owns the loaded package and the table of long
// work; the window owns the pages, the dialogs and the listing pass
// (ListingPass, with its progress dialog); General Info owns the recent
// packages' list; the Dependencies page owns its check, its own progress
// dialog and the graph's run of dot; SmartFind owns its search; the
// Resources page the resources it read; the Compare page the other build
// it read; the Units page the compiled package or unit it opened, which is
// never the session's.
//
// What the window remembers between runs (gui/WindowState.h) is read and
// written here: its size, place and maximised state, the page shown last,
// the last folder of each file dialog and of SmartFind, the Dependencies
// page's extra folders and the packages loaded last. A window made without
// a settings file remembers nothing (the tests' windows).

#include "gui/WindowState.h"
#include "platform/WinePrefix.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QShowEvent;
class QTabWidget;

namespace quillon::gui {

class AboutPage;
class ClassesPage;
class ComparePage;
class DependenciesPage;
class Dialogs;
class ExportPage;
class ResourcesPage;
class GeneralInfoPage;
class ListingPass;
class PackageSession;
class RecentPackages;
class RememberingDialogs;
class SmartFindPage;
class SystemPage;
class UnitsPage;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    // dialogs: where every dialog and message box goes (tests pass a
    // ScriptedDialogs); nullptr means real ones.
    // prefix: the Wine prefix whose IDE settings and system folder the
    // pages use; the program's window takes $WINEPREFIX, else ~/.wine.
    explicit MainWindow(std::shared_ptr<Dialogs> dialogs = nullptr,
                        const WinePrefix& prefix = WinePrefix::fromEnvironment(), QWidget* parent = nullptr);
    ~MainWindow() override;

    PackageSession& session() const { return *m_session; }

    // Shows message in the error box over the window.
    void showFailure(const QString& message);

    // Selects a page without raising the page-change event.
    void setActivePage(QWidget* page);

    // The one load path: a name that names no file (a folder does not
    // count) changes nothing; else the file is loaded into the session,
    // whose pages show each step it read. Throws the failing step's
    // Failure whole (kind, text, file, offset).
    void loadPackageFile(const QString& fileName);
    // The listing pass (ListingPass.h) for the loaded package.
    void runListingPass();

    // A file handed over from outside the window (the command line, a
    // drop): a compiled package (.dcp) or unit (.dcu) opens on the Units
    // page (and a compiled package is what the next "Extract from DCP"
    // proposes); any other file loads on the General Info page as a typed
    // name does (GeneralInfoPage::openFileName).
    void openFile(const QString& fileName);
    // The command line's file: the General Info page at once, the file
    // itself once the window is shown, so that an error box has its window.
    void openAtStart(const QString& fileName);

    // The window's state as the settings file keeps it.
    WindowState rememberedState() const;
    // Takes a remembered state: the page and the folders at once, the size
    // and place when the window is first shown (the pages fix the size of
    // their fixed controls at the opening size first). What does not fit
    // (a page that is not there, a geometry Qt does not take) is ignored.
    void restoreRememberedState(const WindowState& state);
    // Restores what file holds (the defaults when it cannot be read) and
    // writes the state there when the window closes. The read's failure,
    // for the caller to report.
    Status useSettings(const SettingsFile& file);
    // The packages loaded last, offered in General Info's file name box.
    RecentPackages& recentPackages() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePages(const WinePrefix& prefix);
    // Puts the Units page's tab after Classes without widening the window.
    void addUnitsTab();
    void wirePages();
    // A page came to the front.
    void showPage();
    // A page asked for a file to be loaded: General Info comes to the front
    // and loads it; a failure goes to the error box.
    void loadRequested(const QString& fileName);
    // A page asked for SmartFind to be prepared for a file name.
    void searchRequested(const QString& fileName);
    // Fixes the size of the controls that keep theirs when the window
    // grows, as the pages are laid out at the opening size.
    void keepFixedSizes();
    // A drag over the window or over one of its text boxes: a file is
    // taken and loaded; true when the event was a file's.
    bool takeFileDrag(QEvent* event);
    // The session loaded a package: the title names it, and it is the
    // most recent of the recent packages.
    void showLoadedPackage();

    std::shared_ptr<RememberingDialogs> m_rememberingDialogs;
    std::shared_ptr<Dialogs> m_dialogs;
    PackageSession* m_session = nullptr;
    QTabWidget* m_pages = nullptr;
    GeneralInfoPage* m_generalInfo = nullptr;
    ExportPage* m_export = nullptr;
    ClassesPage* m_classes = nullptr;
    UnitsPage* m_units = nullptr;
    SmartFindPage* m_find = nullptr;
    SystemPage* m_system = nullptr;
    DependenciesPage* m_dependencies = nullptr;
    ResourcesPage* m_resources = nullptr;
    ComparePage* m_compare = nullptr;
    AboutPage* m_about = nullptr;
    ListingPass* m_listing = nullptr;
    bool m_sizesKept = false;
    // A remembered geometry, applied when the window is first shown.
    QByteArray m_pendingGeometry;
    // Where the state is written at close; none: it is not.
    std::optional<SettingsFile> m_settings;
};

} // namespace quillon::gui
