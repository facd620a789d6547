#pragma once
// The Classes page: the loaded package's pure units, the classes of the
// chosen unit, the member functions of the chosen class and their details.
// The listing pass fills its lists (gui/ListingPass.h); it asks for the
// pass when it comes to the front before the pass has run. It follows the
// session: a package dropped empties it, a package loaded is the one whose
// classes it reads.

#include "deps/PackageLocator.h"
#include "gui/pages/ShownPage.h"
#include "package/ExportNames.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace quillon {
class LoadedPackage;
}

namespace quillon::gui {

class SortedListBox;
class ProgressMeter;
class Dialogs;
class PackageSession;
class PanelStatusBar;

class ClassesPage : public QWidget, public ShownPage {
    Q_OBJECT
public:
    // prefix: whose system folder and IDE folders are searched for the
    // packages that hold a class's ancestors.
    ClassesPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent);
    ~ClassesPage() override;

    // Asks for the listing pass when it has not run for the loaded package.
    void pageShown() override;

    // A reset: the memo and the three lists emptied, the name index gone.
    void reset();
    // The listing pass's part: the lists emptied, then the unit list filled
    // with the pure units and the name index built over names. Encoding
    // reads every name; mangledNames: the package's names are read as
    // mangled (readsMangledNames), placed in the units.
    void clearLists();
    void fill(const ExportNameTable& names, const std::vector<ContainedUnit>& units,
              NameEncoding encoding = NameEncoding::Ansi, bool mangledNames = false);
    // The package whose classes the page reads from their VMTs and type
    // information: classes known only by their VMT join the class list, and
    // a selected class shows its declaration in the memo.
    void setPackage(std::shared_ptr<const LoadedPackage> package);
    // Where the packages that hold a class's ancestors are looked for,
    // besides the package's own folder. A change lets go of the packages
    // read so far.
    void setSearch(DependencySearch search);
    const DependencySearch& search() const { return m_search; }
    // The search's extra folders (the Dependencies page's), the rest kept.
    void setExtraFolders(const std::vector<std::string>& folders);

    void showUnitClasses();
    void showClassMembers();
    void showMember();
    // Asks for the selected class's declaration to be shown from its
    // compiled unit (declarationRequested).
    void showDeclaration();

    SortedListBox* ClassUnitListBox = nullptr;
    SortedListBox* ClassDefListBox = nullptr;
    SortedListBox* ClassMemberListBox = nullptr;
    QPlainTextEdit* MethodMemo = nullptr;
    QPushButton* ShowDeclarationBtn = nullptr;
    PanelStatusBar* ClassStatusBar = nullptr;
    ProgressMeter* ClassesOpMeter = nullptr;

signals:
    // The listing pass is to run for the loaded package.
    void listingRequested();
    // The declaration of class cls of unit is to be shown from the loaded
    // package's compiled package (on the Units page).
    void declarationRequested(const QString& unit, const QString& cls);

private:
    struct ClassData;
    // The class data of the package, read at the first class listing.
    ClassData* classData();
    void addVmtClasses(const std::string& unit);
    void showClassDeclaration(const std::string& unit, const std::string& cls);
    void appendMemoBlock(const QString& text);

    PackageSession& m_session;
    Dialogs& m_dialogs;
    DependencySearch m_search;
    std::shared_ptr<const LoadedPackage> m_package;
    std::unique_ptr<ClassData> m_classData;
    // One walk of the names at the listing pass makes every later class
    // and member listing fast.
    std::unique_ptr<ExportNameIndex> m_index;
};

} // namespace quillon::gui
