#pragma once
// The listing pass: fills the Export page with every named export of the
// loaded package and the Classes page with its units, classes and members,
// with its own progress dialog up. It runs when one of those pages first
// comes to the front after a load, or before a package source is made.

#include <QObject>

class QWidget;

namespace quillon::gui {

class ClassesPage;
class ExportPage;
class PackageSession;
class ProgressDialog;

class ListingPass : public QObject {
    Q_OBJECT
public:
    // window: the parent of the progress dialog.
    ListingPass(PackageSession& session, ExportPage& exports, ClassesPage& classes, QWidget* window);

    // Runs the pass for the loaded package; nothing when none is loaded or
    // a pass runs already. A package replaced while the pass lets events
    // through leaves both pages as they are.
    void run();

private:
    PackageSession& m_session;
    ExportPage& m_exports;
    ClassesPage& m_classes;
    ProgressDialog* m_dialog; // hidden until a pass runs
};

} // namespace quillon::gui
