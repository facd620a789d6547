// The General Info page: the package file name, and the loaded package's
// description, flags, units and requirements as the snapshot holds them.

#include "gui/pages/GeneralInfoPage.h"

#include "gui/Dialogs.h"
#include "gui/FileNameLookup.h"
#include "gui/Guarded.h"
#include "gui/KeyCode.h"
#include "gui/ListBox.h"
#include "gui/PackageSession.h"
#include "gui/RecentPackages.h"
#include "gui/SortedListBox.h"
#include "gui/pages/PageWidgets.h"
#include "gui/pages/SmartFindPage.h"
#include "package/PackageFacts.h"
#include "resources/VersionInfo.h"
#include "util/AsciiText.h"
#include "util/Codepage.h"
#include "util/FileNameText.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace quillon::gui {

namespace {

// The flag groups' and the unit flags' margins.
const QMargins kFlagGroupMargins(3, 0, 3, 1);

// A line that may be wider than its room: the start shows, the tool tip
// gives all of it.
void showLine(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    // setText leaves the cursor behind the last character, so a long line would show its tail;
    // moving it to 0 scrolls the start back into view.
    edit->setCursorPosition(0);
    // An empty text also takes the tool tip away, so reset() needs no extra step for the file
    // version that showPackageInfo adds to it.
    edit->setToolTip(text);
}

} // namespace

QString compilerLineText(const LoadedPackage& package)
{
    const QString sep = QStringLiteral(" \u00B7 ");
    // The compiler and the package's own name may both be absent and are tested before they are
    // read. A missing compiler gets a fixed text so the line never starts with a separator; a
    // missing name is left out together with its separator.
    QString text =
        package.compiler() ? QString::fromStdString(package.compiler()->text) : QStringLiteral("compiler unknown");
    text += sep + QLatin1String(platformText(package.platform()));
    if (package.ownName())
        text += sep + QStringLiteral("package ") + package.nameText(*package.ownName());
    return text;
}

// Builds the page from top to bottom in one grid: file name, description, flags, the units and
// required packages, then the source group. The session's signals are connected last, because
// their handlers write to nearly every control made before.
GeneralInfoPage::GeneralInfoPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_prefix(prefix)
{
    QWidget* p = this;
    QGridLayout* grid = pageGrid(p, "GenInfoTabSheet", {4, 4, 4, 4}, 4, 2);

    FileNameEdit = named(new QLineEdit(p), "FileNameEdit");
    // From here on eventFilter can run while GroupBox6 is still null; it compares the watched
    // object with that pointer, so its resize branch matches nothing until the group exists.
    FileNameEdit->installEventFilter(this);
    LoadBtn = pushButton(p, "LoadBtn", QStringLiteral("..."));
    LoadBtn->setFixedWidth(24);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(FileNameEdit, 1);
    fileRow->addWidget(LoadBtn);
    auto* fileLabel = new QLabel(QStringLiteral("Package File Name:"), p);
    fileLabel->setBuddy(FileNameEdit);
    grid->addWidget(fileLabel, 0, 0);
    grid->addLayout(fileRow, 0, 1, 1, 2);

    DescriptionEdit = named(new QLineEdit(p), "DescriptionEdit");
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
    // The heading row also holds, left and right of the centred heading,
    // the flag bits that the boxes do not show: producer and consumer on
    // the left, the duplicate check and the bits without a meaning on the
    // right. Labels of the heading's height, in room that was free, so no
    // other control moves or shrinks.
    auto* headingRow = new QGridLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setHorizontalSpacing(4);
    auto infoLabel = [&](const char* name, Qt::Alignment align) {
        auto* l = named(new QLabel(flagsFrame), name);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Layouts treat a minimum of 0 as unset and fall back on the width of the label's text.
        // With 1, a long text is cut off instead of widening the page.
        l->setMinimumWidth(1);
        return l;
    };
    ProducerLabel = infoLabel("ProducerLabel", Qt::AlignLeft);
    FlagBitsLabel = infoLabel("FlagBitsLabel", Qt::AlignRight);
    headingRow->addWidget(ProducerLabel, 0, 0);
    headingRow->addWidget(heading, 0, 1);
    headingRow->addWidget(FlagBitsLabel, 0, 2);
    // The two outer columns share the free width equally, which keeps the heading in the middle
    // even when one label is empty and the other is long.
    headingRow->setColumnStretch(0, 1);
    headingRow->setColumnStretch(2, 1);
    flagsLay->addLayout(headingRow);
    auto* groupsRow = new QHBoxLayout;
    m_flagGroupsRow = groupsRow;
    groupsRow->setSpacing(3);
    flagsLay->addLayout(groupsRow);
    GroupBox1 = columnGroup(flagsFrame, QStringLiteral("Usage:"), kFlagGroupMargins, "GroupBox1");
    DesignCheck = checkBox(GroupBox1, "DesignCheck", QStringLiteral("Design"), GroupBox1->layout());
    RunTimeCheck = checkBox(GroupBox1, "RunTimeCheck", QStringLiteral("Run-Time"), GroupBox1->layout());
    BuildGroup = columnGroup(flagsFrame, QStringLiteral("Build Options:"), kFlagGroupMargins, "BuildGroup");
    RebAlwaysCheck =
        checkBox(BuildGroup, "RebAlwaysCheck", QString::fromLatin1(kRebuildAlwaysCaption), BuildGroup->layout());
    RebNeverCheck =
        checkBox(BuildGroup, "RebNeverCheck", QString::fromLatin1(kRebuildNeverCaption), BuildGroup->layout());
    ModTypeGroup = columnGroup(flagsFrame, QStringLiteral("PE Module Type:"), kFlagGroupMargins, "ModTypeGroup");
    auto* modGrid = new QGridLayout;
    modGrid->setSpacing(0);
    // The cast relies on columnGroup giving the group a QVBoxLayout: layout() returns a plain
    // QLayout, which offers no addLayout. Another kind of layout there would make this cast
    // invalid.
    static_cast<QVBoxLayout*>(ModTypeGroup->layout())->addLayout(modGrid);
    auto modCheck = [&](const char* name, const char* caption, int r, int c) {
        // Unlike the other groups' boxes, these are made without a layout argument, because the
        // next line puts them into a cell of the two by two grid.
        QCheckBox* cb = checkBox(ModTypeGroup, name, QLatin1String(caption));
        modGrid->addWidget(cb, r, c);
        return cb;
    };
    ModTypeUndefinedCheck = modCheck("ModTypeUndefinedCheck", "Undefined", 0, 0);
    ModTypeEXECheck = modCheck("ModTypeEXECheck", "EXE", 1, 0);
    ModTypePackageCheck = modCheck("ModTypePackageCheck", "Package DLL", 0, 1);
    ModTypeLibraryCheck = modCheck("ModTypeLibraryCheck", "Library DLL", 1, 1);
    for (QGroupBox* g : {GroupBox1, BuildGroup, ModTypeGroup}) {
        // Disabling the group disables the boxes inside it, so the user cannot toggle them, while
        // setChecked from the code still works.
        g->setEnabled(false);
        groupsRow->addWidget(g);
    }
    grid->addWidget(flagsFrame, 2, 0, 1, 3);

    // Units, their flags, required packages and the package source buttons.
    auto* lower = new QHBoxLayout;
    m_lowerRow = lower;
    lower->setSpacing(4);
    auto* unitsCol = new QVBoxLayout;
    unitsCol->setSpacing(1);
    unitsCol->addWidget(new QLabel(QStringLiteral("Contained Units:"), p));
    // The member is declared as a plain QListWidget, so the local pointer keeps the ListBox type
    // that the entryClicked connection below needs.
    auto* containList = named(new ListBox(p), "ContainListBox");
    ContainListBox = containList;
    unitsCol->addWidget(ContainListBox, 1);
    // The units' column gets 3 parts of the spare width against 2 for the required packages, until
    // keepFixedSizes() sets the latter's share to 0.
    lower->addLayout(unitsCol, 3);

    GroupBox2 = columnGroup(p, QStringLiteral("Unit Flags:"), kFlagGroupMargins, "GroupBox2");
    MainUnitCheck = checkBox(GroupBox2, "MainUnitCheck", QStringLiteral("Main Unit"), GroupBox2->layout());
    PackageUnitCheck =
        checkBox(GroupBox2, "PackageUnitCheck", QStringLiteral("Package Unit (DPK)"), GroupBox2->layout());
    WeakUnitCheck = checkBox(GroupBox2, "WeakUnitCheck", QStringLiteral("Weak Unit"), GroupBox2->layout());
    OrgWeakUnitCheck = checkBox(GroupBox2, "OrgWeakUnitCheck", QStringLiteral("OrgWeak Unit"), GroupBox2->layout());
    ImplicitUnitCheck = checkBox(GroupBox2, "ImplicitUnitCheck", QStringLiteral("Implicit Unit"), GroupBox2->layout());
    WeakPackageUnitCheck =
        checkBox(GroupBox2, "WeakPackageUnitCheck", QStringLiteral("WeakPackage Unit"), GroupBox2->layout());
    GroupBox2->setEnabled(false);
    lower->addWidget(GroupBox2, 0, Qt::AlignTop);

    auto* reqCol = new QVBoxLayout;
    reqCol->setSpacing(1);
    reqCol->addWidget(new QLabel(QStringLiteral("Required Packages:"), p));
    RequireListBox = named(new SortedListBox(p), "RequireListBox");
    reqCol->addWidget(RequireListBox, 1);
    FindReqDPLBtn = pushButton(p, "FindReqDPLBtn", QStringLiteral("Find Required"));
    FindReqDPLBtn->setEnabled(false);
    reqCol->addWidget(FindReqDPLBtn);
    lower->addLayout(reqCol, 2);
    grid->addLayout(lower, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);

    GroupBox6 = named(new QGroupBox(QStringLiteral("Package Source (DPK):"), p), "GroupBox6");
    auto* srcRow = new QHBoxLayout(GroupBox6);
    m_sourceRow = srcRow;
    srcRow->setContentsMargins(3, 0, 3, 2);
    DPKViewBtn = pushButton(GroupBox6, "DPKViewBtn", QStringLiteral("View"));
    DPKFromDPLBtn = pushButton(GroupBox6, "DPKFromDPLBtn", QStringLiteral("Extract from DPL"));
    DPKFromDCPBtn = pushButton(GroupBox6, "DPKFromDCPBtn", QStringLiteral("Extract from DCP"));
    // These two commands work on the loaded package's file and wait for enableSourceCommands().
    // "Extract from DCP" stays enabled, as proposeDcp() can give it a file of its own.
    DPKViewBtn->setEnabled(false);
    DPKFromDPLBtn->setEnabled(false);
    addButtons(srcRow, {DPKViewBtn, DPKFromDPLBtn, DPKFromDCPBtn});
    grid->addWidget(GroupBox6, 4, 0, 1, 3);
    // The compiler line sits in the free part of the source group's title
    // row, to the right of the title, where nothing else is; placed by
    // hand (eventFilter) so that the group's buttons keep their places.
    CompilerEdit = named(new QLineEdit(GroupBox6), "CompilerEdit");
    CompilerEdit->setReadOnly(true);
    CompilerEdit->setFrame(false);
    CompilerEdit->setFocusPolicy(Qt::ClickFocus);
    CompilerEdit->setAlignment(Qt::AlignRight);
    QPalette pal = CompilerEdit->palette();
    // A line edit paints its background with the Base colour; taking the Window colour, together
    // with the missing frame, lets it pass for part of the group's title row.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    CompilerEdit->setPalette(pal);
    // CompilerEdit is in no layout, so without this filter nothing would place it or adapt it when
    // the group changes its width.
    GroupBox6->installEventFilter(this);
    grid->setColumnStretch(1, 1);

    onSignal(this, m_dialogs, LoadBtn, &QPushButton::clicked, [this] { chooseAndLoad(); });
    // Click events as the Classes page's lists raise them: a selection, or a
    // click on the selected unit; the focus alone shows no unit's flags.
    onSignal(this, m_dialogs, containList, &ListBox::entryClicked, [this] { showUnitFlags(); });
    onSignal(this, m_dialogs, RequireListBox, &QListWidget::itemSelectionChanged, [this] { updateFindRequired(); });
    onSignal(this, m_dialogs, FindReqDPLBtn, &QPushButton::clicked, [this] { findRequired(); });
    onSignal(this, m_dialogs, DPKViewBtn, &QPushButton::clicked, [this] { viewSource(); });
    onSignal(this, m_dialogs, DPKFromDPLBtn, &QPushButton::clicked, [this] { extractFromPackage(); });
    onSignal(this, m_dialogs, DPKFromDCPBtn, &QPushButton::clicked, [this] { extractFromDcp(); });

    // The recent packages' list on the file name box; Enter while it is up
    // reaches the box past the page's own key handling: it loads the same.
    m_recent = new RecentPackages(FileNameEdit, this);
    onSignal(this, m_dialogs, FileNameEdit, &QLineEdit::returnPressed, [this] { handleFileNameKey(EnterKey); });

    // A load's steps, each shown as far as the load got: after a failed
    // step, what the steps before it read.
    connect(&m_session, &PackageSession::cleared, this, &GeneralInfoPage::reset);
    // A finished load names no failed step, so showLoad runs through to the package information.
    connect(&m_session, &PackageSession::loaded, this,
            [this](const std::shared_ptr<const LoadedPackage>& package) { showLoad(package.get(), std::nullopt); });
    connect(&m_session, &PackageSession::loadFailed, this,
            [this](LoadedPackage::Step step, const QString&, const std::shared_ptr<const LoadedPackage>& partial) {
                // The message is not used here. A null partial package leaves the page as it is.
                showLoad(partial.get(), step);
            });
}

bool GeneralInfoPage::eventFilter(QObject* watched, QEvent* event)
{
    // The group already has its new width when the resize event arrives. The event is not
    // consumed, so the group still handles it in its usual way.
    if (watched == GroupBox6 && event->type() == QEvent::Resize)
        placeCompilerEdit();
    if (watched == FileNameEdit && event->type() == QEvent::KeyPress) {
        const int code = keyCode(static_cast<QKeyEvent*>(event));
        guarded(this, m_dialogs, [&] { handleFileNameKey(code); });
        // Consuming Enter keeps it from the line edit, which would otherwise emit returnPressed
        // and request the same load a second time through the constructor's connection. Other keys
        // must pass, or nothing could be typed.
        return code == 13;
    }
    return QWidget::eventFilter(watched, event);
}

void GeneralInfoPage::placeCompilerEdit()
{
    // From after the title to the group's right edge, one title line high.
    const QFontMetrics fm(GroupBox6->font());
    const int left = fm.horizontalAdvance(GroupBox6->title()) + 16;
    const int height = std::min(fm.height() + 2, CompilerEdit->sizeHint().height());
    // With a title 130 wide and a group 400 wide, left is 146 and the line gets 400 - 146 - 4 =
    // 250. In a group only 100 wide the sum would be -50, so the width is held at 1.
    CompilerEdit->setGeometry(left, 0, std::max(1, GroupBox6->width() - left - 4), height);
}

// Has to run before the next showPackageInfo(), which appends to both lists and does not uncheck
// what an earlier package checked. The remembered file name stays too, so Enter in the file name
// box can still load that file again.
void GeneralInfoPage::reset()
{
    showLine(CompilerEdit, {});
    ProducerLabel->clear();
    FlagBitsLabel->clear();
    ContainListBox->clear();
    RequireListBox->clear();
    // Set directly, so that the button does not depend on clear() raising a selection change.
    FindReqDPLBtn->setEnabled(false);
    for (QCheckBox* c : {RebAlwaysCheck, RebNeverCheck, DesignCheck, RunTimeCheck})
        c->setChecked(false);
    // "Undefined" stands for "no flags read yet"; showPackageInfo() unchecks it once they are.
    ModTypeUndefinedCheck->setChecked(true);
    for (QCheckBox* c : {ModTypeEXECheck, ModTypePackageCheck, ModTypeLibraryCheck})
        c->setChecked(false);
    for (QCheckBox* c :
         {MainUnitCheck, PackageUnitCheck, WeakUnitCheck, OrgWeakUnitCheck, ImplicitUnitCheck, WeakPackageUnitCheck})
        c->setChecked(false);
}

// Called for a partly read package as well, since the commands need the file and can do with
// whatever was read. reset() does not take this back.
void GeneralInfoPage::enableSourceCommands()
{
    DPKViewBtn->setEnabled(true);
    DPKFromDPLBtn->setEnabled(true);
}

void GeneralInfoPage::keepFixedSizes()
{
    // Freezes the current widths, so the layout must have run: earlier, the widgets would be fixed
    // at sizes that no layout gave them. Call it once, because every call appends further stretch
    // items to the rows.
    for (QWidget* w : std::initializer_list<QWidget*>{GroupBox1, BuildGroup, ModTypeGroup, GroupBox2, RequireListBox,
                                                      FindReqDPLBtn, DPKViewBtn, DPKFromDPLBtn, DPKFromDCPBtn})
        w->setFixedWidth(w->width());
    // The rows keep their controls at the left; the room left over is empty.
    m_flagGroupsRow->addStretch(1);
    // Only the contained units' column grows; the required packages' column
    // moves with the right edge.
    m_lowerRow->setStretch(m_lowerRow->count() - 1, 0);
    m_sourceRow->addStretch(1);
}

void GeneralInfoPage::proposeDcp(const std::string& bytes)
{
    // Kept as raw bytes, while the tool tip shows a readable form. extractFromDcp() takes the
    // proposal out and removes the tip, so it serves one extraction; a second proposal before that
    // replaces the first.
    m_dcpProposal = bytes;
    DPKFromDCPBtn->setToolTip(QStringLiteral("Extracts the package source from %1").arg(readableFileName(bytes)));
    DPKFromDCPBtn->setFocus();
}

void GeneralInfoPage::showFileName(const std::string& bytes)
{
    // The edit shows the name readably; Enter in it loads the file again
    // while it shows that text.
    const QString shown = readableFileName(bytes);
    // Setting the text would move the cursor and drop the undo history, so a name that already
    // stands there, for instance because it was typed, is left alone.
    if (FileNameEdit->text() != shown)
        FileNameEdit->setText(shown);
    // The shown text and the bytes belong together: handleFileNameKey() compares the box with the
    // first and then loads the second. Changing one alone would make Enter load another file than
    // the one shown.
    m_fileNameShown = shown;
    m_fileNameBytes = bytes;
}

void GeneralInfoPage::showDescription(const LoadedPackage& package)
{
    DescriptionEdit->setText(QString::fromStdString(package.descriptionText()));
}

// Expects the lists and boxes as reset() leaves them; run twice without a reset in between, it
// would list the units and required packages twice.
void GeneralInfoPage::showPackageInfo(const LoadedPackage& package)
{
    showLine(CompilerEdit, compilerLineText(package));
    // The file version, from the package's version information, in the
    // line's tool tip: the page has no room of its own for it.
    const std::string version = moduleFileVersionText(package.module().image());
    // showLine() has just set the tool tip to the line itself. The version is appended after that
    // call, since showLine() would overwrite it.
    if (!version.empty())
        CompilerEdit->setToolTip(CompilerEdit->toolTip() + QStringLiteral("\nFile version ") +
                                 QString::fromStdString(version));
    const uint32_t bits = package.flags();
    ProducerLabel->setText(
        QStringLiteral("by %1 for %2")
            .arg(QLatin1String(producerText(package.producer())), QLatin1String(consumerText(package.consumer()))));
    QStringList right;
    if (bits & PackageFlag::NoDuplicateCheck)
        right << QStringLiteral("no dup. check");
    // With neither entry the joined text is empty and the label stays blank.
    if (package.otherFlags())
        right << QStringLiteral("other $") + QString::fromStdString(hexText(package.otherFlags(), 8));
    FlagBitsLabel->setText(right.join(QStringLiteral(", ")));
    const QString all = QString::fromStdString(laterFlagsText(bits));
    ProducerLabel->setToolTip(all);
    FlagBitsLabel->setToolTip(all);
    // The required packages come in the list's order already.
    for (const std::string& name : package.requiredPackages())
        RequireListBox->add(package.nameText(name), QByteArray(name.data(), static_cast<qsizetype>(name.size())));
    for (const LoadedUnit& unit : package.containedUnits()) {
        // Made without a parent: addItem hands the item to the list, which deletes it when it is
        // cleared.
        auto* item = new QListWidgetItem(package.nameText(unit.name));
        // showUnitFlags() reads the set back from this role, so the two must agree on both the
        // role and the int form.
        item->setData(Qt::UserRole, int(unit.flagSet()));
        ContainListBox->addItem(item);
    }
    const uint32_t flags = package.flags();
    // Only one of the two boxes is checked here and the other is not touched, which is enough
    // because reset() unchecks both.
    if (flags & PackageFlag::NeverBuild)
        RebNeverCheck->setChecked(true);
    else
        RebAlwaysCheck->setChecked(true);
    DesignCheck->setChecked(flags & PackageFlag::DesignOnly);
    RunTimeCheck->setChecked(flags & PackageFlag::RunOnly);
    ModTypeUndefinedCheck->setChecked(false);
    // No module type bit at all means an EXE, not an undefined type.
    if (!(flags & PackageFlag::ModuleTypeMask))
        ModTypeEXECheck->setChecked(true);
    // The package and library bits are tested on their own, so flags that carry both check both
    // boxes.
    if (flags & PackageFlag::PackageModule)
        ModTypePackageCheck->setChecked(true);
    if (flags & PackageFlag::LibraryModule)
        ModTypeLibraryCheck->setChecked(true);
}

// The returns follow the order of the load. If the package information failed, the buttons, file
// name and description are shown and the rest stays as reset. If the description failed, the old
// description stays in its box. An empty failedStep equals no step, so nothing is skipped.
void GeneralInfoPage::showLoad(const LoadedPackage* package, std::optional<LoadedPackage::Step> failedStep)
{
    if (!package)
        return;
    enableSourceCommands();
    showFileName(m_session.fileName());
    if (failedStep == LoadedPackage::Step::Description)
        return;
    showDescription(*package);
    if (failedStep == LoadedPackage::Step::PackageInfo)
        return;
    showPackageInfo(*package);
}

void GeneralInfoPage::chooseAndLoad()
{
    FileDialogRequest r;
    r.filter = QStringLiteral("Delphi Package (*.DPL)|*.DPL|Dynamic Link Library (*.DLL)|*.DLL|"
                              "Windows Executable (*.EXE)|*.EXE|All Files (*.*)|*.*");
    r.filterIndex = 1;
    r.folderKey = QStringLiteral("PackageOpenDialog");
    const auto chosen = m_dialogs.openFile(window(), r);
    // Cancelling requests nothing. The file name box is not touched here either: it changes in
    // showLoad(), once the load has given a package.
    if (chosen)
        emit loadRequested(*chosen);
}

void GeneralInfoPage::openFileName(const QString& fileName)
{
    FileNameEdit->setText(fileName);
    // Calls the handler directly instead of sending a key event, so it works without the focus and
    // takes the same path as a typed name.
    handleFileNameKey(EnterKey);
}

void GeneralInfoPage::handleFileNameKey(int key)
{
    if (key != EnterKey)
        return;
    const QString text = FileNameEdit->text();
    // The readable name may not convert back to the file's bytes, so an unchanged text loads the
    // stored bytes. After an edit of even one character the text itself is taken. An empty box is
    // not held back: before the first load it equals the empty stored name, and the request still
    // goes out.
    emit loadRequested(text == m_fileNameShown ? fileNameText(m_fileNameBytes) : text);
}

void GeneralInfoPage::showUnitFlags()
{
    const int row = selectedRow(ContainListBox);
    // Without a selected unit the boxes keep what they last showed.
    if (ContainListBox->count() < 1 || row < 0)
        return;
    const auto set = static_cast<UnitFlagSet>(ContainListBox->item(row)->data(Qt::UserRole).toInt());
    // The order must follow the values of UnitFlag, which index this array: value 2 sets
    // WeakUnitCheck, for example. A new flag needs a box here, or the loop would read past the
    // end.
    QCheckBox* boxes[] = {MainUnitCheck,    PackageUnitCheck,  WeakUnitCheck,
                          OrgWeakUnitCheck, ImplicitUnitCheck, WeakPackageUnitCheck};
    // Each box is set either way, so nothing of the unit shown before remains.
    for (int i = 0; i < UnitFlagCount; ++i)
        boxes[i]->setChecked(hasFlag(set, UnitFlag(i)));
}

void GeneralInfoPage::updateFindRequired()
{
    FindReqDPLBtn->setEnabled(!RequireListBox->selectedItems().isEmpty());
}

void GeneralInfoPage::findRequired()
{
    const auto selected = RequireListBox->selectedItems();
    // The button is disabled without a selection, but the method is public, and first() on an
    // empty list is not allowed.
    if (RequireListBox->count() < 1 || selected.isEmpty())
        return;
    // Sends the name as the list shows it, not the raw bytes that showPackageInfo() passed along
    // with it.
    emit searchRequested(selected.first()->text());
}

} // namespace quillon::gui
