#pragma once
// The Classes page: the loaded package's pure units, the classes of the
// chosen unit, the member functions of the chosen class and their details.

#include "package/ExportNames.h"

#include <QWidget>

#include <memory>
#include <vector>

class QPlainTextEdit;

namespace quillon::gui {

class SortedListBox;
class ProgressMeter;
class Dialogs;
class PanelStatusBar;

class ClassesPage : public QWidget {
    Q_OBJECT
public:
    ClassesPage(Dialogs& dialogs, QWidget* parent);
    ~ClassesPage() override;

    // A reset: the memo and the three lists emptied, the name index gone.
    void reset();
    // The listing pass's part: the lists emptied, then the unit list filled
    // with the pure units and the name index built over names. Encoding
    // reads every name; mangledNames: the package's names are read as
    // mangled (readsMangledNames), placed in the units.
    void clearLists();
    void fill(const ExportNameTable& names, const std::vector<ContainedUnit>& units,
              NameEncoding encoding = NameEncoding::Ansi, bool mangledNames = false);

    void showUnitClasses();
    void showClassMembers();
    void showMember();

    SortedListBox* ClassUnitListBox = nullptr;
    SortedListBox* ClassDefListBox = nullptr;
    SortedListBox* ClassMemberListBox = nullptr;
    QPlainTextEdit* MethodMemo = nullptr;
    PanelStatusBar* ClassStatusBar = nullptr;
    ProgressMeter* ClassesOpMeter = nullptr;

private:
    Dialogs& m_dialogs;
    // One walk of the names at the listing pass makes every later class
    // and member listing fast.
    std::unique_ptr<ExportNameIndex> m_index;
};

} // namespace quillon::gui
