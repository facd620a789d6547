// The General Info page: choosing a package file, the one load path of the
// program, and the package's description, flags, units and requirements.

#include "gui/Dialogs.h"
#include "gui/FileNameLookup.h"
#include "gui/ListBox.h"
#include "gui/SortedListBox.h"
#include "gui/TPackageForm.h"
#include "util/Codepage.h"
#include "util/FileNameText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::gui {

namespace {

// The box is given both a parent and a layout. The layout has to be the parent's own, otherwise
// addWidget would move the box to the widget that the layout manages.
QCheckBox* check(QWidget* parent, const char* name, const char* caption, QLayout* into)
{
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    into->addWidget(c);
    return c;
}

// Installs a QVBoxLayout on the box at once. Callers depend on it: check is handed the result of
// layout(), and the module type group casts that result back to QVBoxLayout.
QGroupBox* group(QWidget* parent, const char* name, const char* caption)
{
    auto* g = new QGroupBox(QLatin1String(caption), parent);
    g->setObjectName(QLatin1String(name));
    auto* l = new QVBoxLayout(g);
    l->setContentsMargins(3, 0, 3, 1);
    l->setSpacing(0);
    return g;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QLatin1String(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

// Creates the widgets that the load path writes to, so it has to run before the first
// LoadPackageFile. The signals are connected at the very end, after the starting states are set,
// so building the page triggers none of the handlers.
void TPackageForm::buildGenInfoPage()
{
    QWidget* p = GenInfoTabSheet;
    auto* grid = new QGridLayout(p);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);

    FileNameEdit = new QLineEdit(p);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->installEventFilter(this);
    LoadBtn = button(p, "LoadBtn", "...");
    LoadBtn->setFixedWidth(24);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(LoadBtn);
    auto* fileLabel = new QLabel(QStringLiteral("Package File Name:"), p);
    fileLabel->setBuddy(FileNameEdit);
    grid->addWidget(fileLabel, 0, 0);
    grid->addLayout(fileRow, 0, 1, 1, 2);

    DescriptionEdit = new QLineEdit(p);
    DescriptionEdit->setObjectName(QStringLiteral("DescriptionEdit"));
    DescriptionEdit->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Package Description:"), p), 1, 0);
    grid->addWidget(DescriptionEdit, 1, 1, 1, 2);

    // Package flags: display only.
    auto* flagsFrame = new QFrame(p);
    flagsFrame->setFrameShape(QFrame::StyledPanel);
    auto* flagsLay = new QVBoxLayout(flagsFrame);
    flagsLay->setContentsMargins(2, 0, 2, 2);
    flagsLay->setSpacing(0);
    auto* heading = new QLabel(QStringLiteral("Package Flags"), flagsFrame);
    heading->setAlignment(Qt::AlignCenter);
    flagsLay->addWidget(heading);
    auto* groupsRow = new QHBoxLayout;
    groupsRow->setSpacing(3);
    flagsLay->addLayout(groupsRow);
    GroupBox1 = group(flagsFrame, "GroupBox1", "Usage:");
    DesignCheck = check(GroupBox1, "DesignCheck", "Design", GroupBox1->layout());
    RunTimeCheck = check(GroupBox1, "RunTimeCheck", "Run-Time", GroupBox1->layout());
    BuildGroup = group(flagsFrame, "BuildGroup", "Build Options:");
    RebAlwaysCheck = check(BuildGroup, "RebAlwaysCheck", "Rebuild Always (Implicit)", BuildGroup->layout());
    RebNeverCheck = check(BuildGroup, "RebNeverCheck", "Rebuild Never (Explicit)", BuildGroup->layout());
    ModTypeGroup = group(flagsFrame, "ModTypeGroup", "PE Module Type:");
    auto* modGrid = new QGridLayout;
    modGrid->setSpacing(0);
    // layout() returns a plain QLayout, which has no addLayout. The cast is valid only because
    // group always installs a QVBoxLayout; a change there must be made here too.
    static_cast<QVBoxLayout*>(ModTypeGroup->layout())->addLayout(modGrid);
    // Places a box by row and column, which check cannot do with its vertical layout. "EXE" at 1,
    // 0 lands below "Undefined", and "Package DLL" at 0, 1 beside it.
    auto modCheck = [&](const char* name, const char* caption, int r, int c) {
        auto* cb = new QCheckBox(QLatin1String(caption), ModTypeGroup);
        cb->setObjectName(QLatin1String(name));
        modGrid->addWidget(cb, r, c);
        return cb;
    };
    ModTypeUndefinedCheck = modCheck("ModTypeUndefinedCheck", "Undefined", 0, 0);
    ModTypeEXECheck = modCheck("ModTypeEXECheck", "EXE", 1, 0);
    ModTypePackageCheck = modCheck("ModTypePackageCheck", "Package DLL", 0, 1);
    ModTypeLibraryCheck = modCheck("ModTypeLibraryCheck", "Library DLL", 1, 1);
    for (QGroupBox* g : {GroupBox1, BuildGroup, ModTypeGroup}) {
        // Disabling the group disables the boxes inside it, so the user cannot click them, while
        // setChecked from code still works and shows the flags.
        g->setEnabled(false);
        groupsRow->addWidget(g);
    }
    grid->addWidget(flagsFrame, 2, 0, 1, 3);

    // Units, their flags, required packages and the package source buttons.
    auto* lower = new QHBoxLayout;
    lower->setSpacing(4);
    auto* unitsCol = new QVBoxLayout;
    unitsCol->setSpacing(1);
    unitsCol->addWidget(new QLabel(QStringLiteral("Contained Units:"), p));
    // The local pointer keeps the ListBox type, which the connection to entryClicked further down
    // needs.
    auto* containList = new ListBox(p);
    ContainListBox = containList;
    ContainListBox->setObjectName(QStringLiteral("ContainListBox"));
    unitsCol->addWidget(ContainListBox, 1);
    lower->addLayout(unitsCol, 3);

    GroupBox2 = group(p, "GroupBox2", "Unit Flags:");
    MainUnitCheck = check(GroupBox2, "MainUnitCheck", "Main Unit", GroupBox2->layout());
    PackageUnitCheck = check(GroupBox2, "PackageUnitCheck", "Package Unit (DPK)", GroupBox2->layout());
    WeakUnitCheck = check(GroupBox2, "WeakUnitCheck", "Weak Unit", GroupBox2->layout());
    OrgWeakUnitCheck = check(GroupBox2, "OrgWeakUnitCheck", "OrgWeak Unit", GroupBox2->layout());
    ImplicitUnitCheck = check(GroupBox2, "ImplicitUnitCheck", "Implicit Unit", GroupBox2->layout());
    WeakPackageUnitCheck = check(GroupBox2, "WeakPackageUnitCheck", "WeakPackage Unit", GroupBox2->layout());
    GroupBox2->setEnabled(false);
    lower->addWidget(GroupBox2, 0, Qt::AlignTop);

    auto* reqCol = new QVBoxLayout;
    reqCol->setSpacing(1);
    reqCol->addWidget(new QLabel(QStringLiteral("Required Packages:"), p));
    RequireListBox = new SortedListBox(p);
    RequireListBox->setObjectName(QStringLiteral("RequireListBox"));
    reqCol->addWidget(RequireListBox, 1);
    FindReqDPLBtn = button(p, "FindReqDPLBtn", "Find Required");
    // Stays off until RequireListBoxClick finds a selected package.
    FindReqDPLBtn->setEnabled(false);
    reqCol->addWidget(FindReqDPLBtn);
    lower->addLayout(reqCol, 2);
    grid->addLayout(lower, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);

    GroupBox6 = new QGroupBox(QStringLiteral("Package Source (DPK):"), p);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    auto* srcRow = new QHBoxLayout(GroupBox6);
    srcRow->setContentsMargins(3, 0, 3, 2);
    DPKViewBtn = button(GroupBox6, "DPKViewBtn", "View");
    DPKFromDPLBtn = button(GroupBox6, "DPKFromDPLBtn", "Extract from DPL");
    DPKFromDCPBtn = button(GroupBox6, "DPKFromDCPBtn", "Extract from DCP");
    // View and Extract from DPL wait until LoadModule has opened a package. Extract from DCP is
    // left enabled, so its handler can run before anything has been loaded.
    DPKViewBtn->setEnabled(false);
    DPKFromDPLBtn->setEnabled(false);
    srcRow->addWidget(DPKViewBtn);
    srcRow->addWidget(DPKFromDPLBtn);
    srcRow->addWidget(DPKFromDCPBtn);
    grid->addWidget(GroupBox6, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    // Handlers are called through guarded here and in the connections below. With this as the
    // context object, Qt drops the connections when the form is destroyed.
    connect(LoadBtn, &QPushButton::clicked, this, [this] { guarded([this] { LoadBtnClick(); }); });
    // Click events as the Classes page's lists raise them: a selection, or a
    // click on the selected unit; the focus alone shows no unit's flags.
    connect(containList, &ListBox::entryClicked, this, [this] { guarded([this] { ContainListBoxClick(); }); });
    connect(RequireListBox, &QListWidget::itemSelectionChanged, this,
            [this] { guarded([this] { RequireListBoxClick(); }); });
    connect(FindReqDPLBtn, &QPushButton::clicked, this, [this] { guarded([this] { FindReqDPLBtnClick(); }); });
    connect(DPKViewBtn, &QPushButton::clicked, this, [this] { guarded([this] { DPKViewBtnClick(); }); });
    connect(DPKFromDPLBtn, &QPushButton::clicked, this, [this] { guarded([this] { DPKFromDPLBtnClick(); }); });
    connect(DPKFromDCPBtn, &QPushButton::clicked, this, [this] { guarded([this] { DPKFromDCPBtnClick(); }); });
}

// Both the file dialog and Enter in the name edit come through here. The order matters: LoadModule
// clears the pages and opens the file, and only then can the description, the package info and the
// exports be read from the module. If opening throws, the name edit and the remembered name keep
// their old values, although the pages are already cleared.
void TPackageForm::LoadPackageFile(const QString& fileName)
{
    // A name that names no file (a folder does not count) changes nothing.
    // The name may have come through a lossy conversion, or be shown the
    // way the edit shows it: it is looked up as bytes.
    const std::optional<std::string> bytes = existingFileBytes(fileName);
    if (!bytes)
        return;
    // The bytes travel as text made by fileNameText, and LoadModule turns them back with
    // fileNameBytes. The readable form is not used for opening, as it is meant for display.
    LoadModule(fileNameText(*bytes));
    // The edit shows the name readably; Enter in it loads the file again
    // while it shows that text.
    const QString shown = readableFileName(*bytes);
    // setText would move the cursor to the end and drop the undo history, so it is skipped when
    // the text is already right.
    if (FileNameEdit->text() != shown)
        FileNameEdit->setText(shown);
    // These two belong together and must be set as a pair: FileNameEditKeyDown compares the edit
    // with the first and, if they match, loads by the second.
    m_fileNameShown = shown;
    m_fileNameBytes = *bytes;
    // The edit is also a source of data, since extracting a DPK from the DPL takes the description
    // from its text.
    DescriptionEdit->setText(fromAnsi(PackageModule->GetDescription()));
    CheckContentBtnClick();
    PackageModule->ReadExportDirectory();
}

// The reset comes first because it closes the module that is still open and empties what was read
// from it. The buttons are enabled after Open, so an exception from it skips them.
void TPackageForm::LoadModule(const QString& fileName)
{
    ResetPackageView();
    PackageModule->Open(fileNameBytes(fileName));
    DPKViewBtn->setEnabled(true);
    DPKFromDPLBtn->setEnabled(true);
}

// Brings the pages back to the state without a package. CheckContentBtnClick relies on this,
// because it appends to the lists and for several boxes only ever sets the tick, so leftovers of
// the previous package would mix with the new one.
void TPackageForm::ResetPackageView()
{
    PackageModule->Close();
    // Marks the unit listing as not made yet. Extract from DPL checks this and runs
    // ShowNamesBtnClick first, since it takes the contained units from ClassUnitListBox, which is
    // emptied below.
    ListingPending = true;
    MethodMemo->clear();
    ContainListBox->clear();
    RequireListBox->clear();
    FindReqDPLBtn->setEnabled(false);
    for (QCheckBox* c : {RebAlwaysCheck, RebNeverCheck, DesignCheck, RunTimeCheck})
        c->setChecked(false);
    // Undefined is the state without a package; CheckContentBtnClick removes this tick once flags
    // have been read.
    ModTypeUndefinedCheck->setChecked(true);
    for (QCheckBox* c : {ModTypeEXECheck, ModTypePackageCheck, ModTypeLibraryCheck})
        c->setChecked(false);
    for (QCheckBox* c : {MainUnitCheck, PackageUnitCheck, WeakUnitCheck, OrgWeakUnitCheck, ImplicitUnitCheck,
                         WeakPackageUnitCheck})
        c->setChecked(false);
    clearExportList();
    ClassUnitListBox->clear();
    ClassDefListBox->clear();
    ClassMemberListBox->clear();
}

// Receives one name at a time from ReadPackageInfo and sorts it by type into one of two lists; a
// name of another type is dropped. The text and the bytes are both copied, so nothing refers to
// the view after the return.
void TPackageForm::PackageInfoProc(std::string_view name, int nameType, uint8_t unitFlags)
{
    const QString text = fromAnsi(name);
    if (nameType == NameTypeRequiredPackage) {
        // The original bytes go along with the text, so that the DPK extraction can write the name
        // unchanged instead of converting the shown text back.
        RequireListBox->add(text, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    } else if (nameType == NameTypeContainedUnit) {
        auto* item = new QListWidgetItem(text);
        // The flag set is stored as an int under UserRole, and ContainListBoxClick reads it back
        // by the same role and cast. Both places must change together.
        item->setData(Qt::UserRole, int(unitFlagSetFromByte(unitFlags)));
        // The name's own bytes, for the listings that read the units again.
        item->setData(Qt::UserRole + 1, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        ContainListBox->addItem(item);
    }
}

// Fills the lists and the flag boxes from the open module. It expects the boxes as
// ResetPackageView leaves them, and reads Flags only after ReadPackageInfo has returned.
void TPackageForm::CheckContentBtnClick()
{
    PackageModule->ReadPackageInfo(
        [this](std::string_view name, int nameType, uint8_t flags) { PackageInfoProc(name, nameType, flags); });
    const uint32_t flags = PackageModule->Flags;
    // One bit decides two boxes: set ticks Never, clear ticks Always. After a reset exactly one of
    // them is therefore ticked.
    if (flags & PackageFlag::NeverBuild)
        RebNeverCheck->setChecked(true);
    else
        RebAlwaysCheck->setChecked(true);
    // Design and Run-Time are independent bits, so a package with neither set shows both boxes
    // empty.
    DesignCheck->setChecked(flags & PackageFlag::DesignOnly);
    RunTimeCheck->setChecked(flags & PackageFlag::RunOnly);
    ModTypeUndefinedCheck->setChecked(false);
    // EXE has no bit of its own here: it is shown when none of the bits in the type mask is set.
    if (!(flags & PackageFlag::ModuleTypeMask))
        ModTypeEXECheck->setChecked(true);
    if (flags & PackageFlag::PackageModule)
        ModTypePackageCheck->setChecked(true);
    if (flags & PackageFlag::LibraryModule)
        ModTypeLibraryCheck->setChecked(true);
}

void TPackageForm::LoadBtnClick()
{
    FileDialogRequest r;
    r.filter = QStringLiteral("Delphi Package (*.DPL)|*.DPL|Dynamic Link Library (*.DLL)|*.DLL|"
                              "Windows Executable (*.EXE)|*.EXE|All Files (*.*)|*.*");
    r.filterIndex = 1;
    // A cancelled dialog returns no name, and the loaded package then stays as it is.
    const auto chosen = dialogs().openFile(this, r);
    if (chosen)
        LoadPackageFile(*chosen);
}

void TPackageForm::FileNameEditKeyDown(int key)
{
    if (key != 13)
        return;
    const QString text = FileNameEdit->text();
    // The shown name may not convert back to the bytes on disk. A name with the byte E9 that is
    // not UTF-8 can be shown with a readable letter; while the edit still holds that text the
    // stored bytes are used, and once the user has changed it the typed text counts.
    LoadPackageFile(text == m_fileNameShown ? fileNameText(m_fileNameBytes) : text);
}

void TPackageForm::ContainListBoxClick()
{
    const int row = selectedRow(ContainListBox);
    // A negative row means that no unit is selected; the boxes then keep what they show.
    if (ContainListBox->count() < 1 || row < 0)
        return;
    const auto set = static_cast<UnitFlagSet>(ContainListBox->item(row)->data(Qt::UserRole).toInt());
    // The position in this array is the element number tested below, so the order is fixed by
    // UnitFlagSet. Element 2, for example, ticks Weak Unit.
    QCheckBox* boxes[] = {MainUnitCheck,    PackageUnitCheck,  WeakUnitCheck,
                          OrgWeakUnitCheck, ImplicitUnitCheck, WeakPackageUnitCheck};
    // Each box is written whether its flag is set or not, which removes the ticks of the unit
    // selected before.
    for (int i = 0; i < 6; ++i)
        boxes[i]->setChecked(hasElement(set, i));
}

void TPackageForm::RequireListBoxClick()
{
    FindReqDPLBtn->setEnabled(!RequireListBox->selectedItems().isEmpty());
}

// Prepares the Find page for the selected package and switches to it, without starting a search. A
// required package "vcl50" gives the mask "vcl50.DPL".
void TPackageForm::FindReqDPLBtnClick()
{
    const auto selected = RequireListBox->selectedItems();
    if (RequireListBox->count() < 1 || selected.isEmpty())
        return;
    {
        // Chosen from code: the box's own change handler does not run.
        const QSignalBlocker block(PackSearchFilterCombo);
        // Entry 0 is the DPL type, matching the extension put on the mask below.
        PackSearchFilterCombo->setCurrentIndex(0);
    }
    FindPackSYSTEMOnlyCheck->setChecked(false);
    PackSearchMaskEdit->setText(selected.first()->text() + QStringLiteral(".DPL"));
    setActivePage(FindTabSheet);
}

} // namespace quillon::gui
