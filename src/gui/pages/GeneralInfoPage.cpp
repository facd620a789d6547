// The General Info page: the package file name, and the loaded package's
// description, flags, units and requirements as the snapshot holds them.

#include "gui/pages/GeneralInfoPage.h"

#include "gui/Dialogs.h"
#include "gui/FileNameLookup.h"
#include "gui/Guarded.h"
#include "gui/KeyCode.h"
#include "gui/ListBox.h"
#include "gui/PackageSession.h"
#include "gui/SortedListBox.h"
#include "gui/pages/SmartFindPage.h"
#include "package/PackageFacts.h"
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

QCheckBox* check(QWidget* parent, const char* name, const char* caption, QLayout* into)
{
    auto* c = new QCheckBox(QLatin1String(caption), parent);
    c->setObjectName(QLatin1String(name));
    into->addWidget(c);
    return c;
}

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

// A line that may be wider than its room: the start shows, the tool tip
// gives all of it.
void showLine(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
    edit->setToolTip(text);
}

} // namespace

QString compilerLineText(const LoadedPackage& package)
{
    const QString sep = QStringLiteral(" \u00B7 ");
    QString text =
        package.compiler() ? QString::fromStdString(package.compiler()->text) : QStringLiteral("compiler unknown");
    text += sep + QLatin1String(platformText(package.platform()));
    if (package.ownName())
        text += sep + QStringLiteral("package ") + package.nameText(*package.ownName());
    return text;
}

GeneralInfoPage::GeneralInfoPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_prefix(prefix)
{
    setObjectName(QStringLiteral("GenInfoTabSheet"));
    QWidget* p = this;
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
    // The heading row also holds, left and right of the centred heading,
    // the flag bits that the boxes do not show: producer and consumer on
    // the left, the duplicate check and the bits without a meaning on the
    // right. Labels of the heading's height, in room that was free, so no
    // other control moves or shrinks.
    auto* headingRow = new QGridLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    headingRow->setHorizontalSpacing(4);
    auto infoLabel = [&](const char* name, Qt::Alignment align) {
        auto* l = new QLabel(flagsFrame);
        l->setObjectName(QLatin1String(name));
        l->setAlignment(align | Qt::AlignVCenter);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setMinimumWidth(1);
        return l;
    };
    ProducerLabel = infoLabel("ProducerLabel", Qt::AlignLeft);
    FlagBitsLabel = infoLabel("FlagBitsLabel", Qt::AlignRight);
    headingRow->addWidget(ProducerLabel, 0, 0);
    headingRow->addWidget(heading, 0, 1);
    headingRow->addWidget(FlagBitsLabel, 0, 2);
    headingRow->setColumnStretch(0, 1);
    headingRow->setColumnStretch(2, 1);
    flagsLay->addLayout(headingRow);
    auto* groupsRow = new QHBoxLayout;
    m_flagGroupsRow = groupsRow;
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
    static_cast<QVBoxLayout*>(ModTypeGroup->layout())->addLayout(modGrid);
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
    FindReqDPLBtn->setEnabled(false);
    reqCol->addWidget(FindReqDPLBtn);
    lower->addLayout(reqCol, 2);
    grid->addLayout(lower, 3, 0, 1, 3);
    grid->setRowStretch(3, 1);

    GroupBox6 = new QGroupBox(QStringLiteral("Package Source (DPK):"), p);
    GroupBox6->setObjectName(QStringLiteral("GroupBox6"));
    auto* srcRow = new QHBoxLayout(GroupBox6);
    m_sourceRow = srcRow;
    srcRow->setContentsMargins(3, 0, 3, 2);
    DPKViewBtn = button(GroupBox6, "DPKViewBtn", "View");
    DPKFromDPLBtn = button(GroupBox6, "DPKFromDPLBtn", "Extract from DPL");
    DPKFromDCPBtn = button(GroupBox6, "DPKFromDCPBtn", "Extract from DCP");
    DPKViewBtn->setEnabled(false);
    DPKFromDPLBtn->setEnabled(false);
    srcRow->addWidget(DPKViewBtn);
    srcRow->addWidget(DPKFromDPLBtn);
    srcRow->addWidget(DPKFromDCPBtn);
    grid->addWidget(GroupBox6, 4, 0, 1, 3);
    // The compiler line sits in the free part of the source group's title
    // row, to the right of the title, where nothing else is; placed by
    // hand (eventFilter) so that the group's buttons keep their places.
    CompilerEdit = new QLineEdit(GroupBox6);
    CompilerEdit->setObjectName(QStringLiteral("CompilerEdit"));
    CompilerEdit->setReadOnly(true);
    CompilerEdit->setFrame(false);
    CompilerEdit->setFocusPolicy(Qt::ClickFocus);
    CompilerEdit->setAlignment(Qt::AlignRight);
    QPalette pal = CompilerEdit->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    CompilerEdit->setPalette(pal);
    GroupBox6->installEventFilter(this);
    grid->setColumnStretch(1, 1);

    connect(LoadBtn, &QPushButton::clicked, this, [this] { guarded(this, m_dialogs, [this] { chooseAndLoad(); }); });
    // Click events as the Classes page's lists raise them: a selection, or a
    // click on the selected unit; the focus alone shows no unit's flags.
    connect(containList, &ListBox::entryClicked, this,
            [this] { guarded(this, m_dialogs, [this] { showUnitFlags(); }); });
    connect(RequireListBox, &QListWidget::itemSelectionChanged, this,
            [this] { guarded(this, m_dialogs, [this] { updateFindRequired(); }); });
    connect(FindReqDPLBtn, &QPushButton::clicked, this,
            [this] { guarded(this, m_dialogs, [this] { findRequired(); }); });
    connect(DPKViewBtn, &QPushButton::clicked, this, [this] { guarded(this, m_dialogs, [this] { viewSource(); }); });
    connect(DPKFromDPLBtn, &QPushButton::clicked, this,
            [this] { guarded(this, m_dialogs, [this] { extractFromPackage(); }); });
    connect(DPKFromDCPBtn, &QPushButton::clicked, this,
            [this] { guarded(this, m_dialogs, [this] { extractFromDcp(); }); });

    // A load's steps, each shown as far as the load got: after a failed
    // step, what the steps before it read.
    connect(&m_session, &PackageSession::cleared, this, &GeneralInfoPage::reset);
    connect(&m_session, &PackageSession::loaded, this,
            [this](const std::shared_ptr<const LoadedPackage>& package) { showLoad(package.get(), std::nullopt); });
    connect(&m_session, &PackageSession::loadFailed, this,
            [this](LoadedPackage::Step step, const QString&, const std::shared_ptr<const LoadedPackage>& partial) {
                showLoad(partial.get(), step);
            });
}

bool GeneralInfoPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == GroupBox6 && event->type() == QEvent::Resize)
        placeCompilerEdit();
    if (watched == FileNameEdit && event->type() == QEvent::KeyPress) {
        const int code = keyCode(static_cast<QKeyEvent*>(event));
        guarded(this, m_dialogs, [&] { handleFileNameKey(code); });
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
    CompilerEdit->setGeometry(left, 0, std::max(1, GroupBox6->width() - left - 4), height);
}

void GeneralInfoPage::reset()
{
    showLine(CompilerEdit, {});
    ProducerLabel->clear();
    FlagBitsLabel->clear();
    ContainListBox->clear();
    RequireListBox->clear();
    FindReqDPLBtn->setEnabled(false);
    for (QCheckBox* c : {RebAlwaysCheck, RebNeverCheck, DesignCheck, RunTimeCheck})
        c->setChecked(false);
    ModTypeUndefinedCheck->setChecked(true);
    for (QCheckBox* c : {ModTypeEXECheck, ModTypePackageCheck, ModTypeLibraryCheck})
        c->setChecked(false);
    for (QCheckBox* c :
         {MainUnitCheck, PackageUnitCheck, WeakUnitCheck, OrgWeakUnitCheck, ImplicitUnitCheck, WeakPackageUnitCheck})
        c->setChecked(false);
}

void GeneralInfoPage::enableSourceCommands()
{
    DPKViewBtn->setEnabled(true);
    DPKFromDPLBtn->setEnabled(true);
}

void GeneralInfoPage::keepFixedSizes()
{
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
    m_dcpProposal = bytes;
    DPKFromDCPBtn->setToolTip(QStringLiteral("Extracts the package source from %1").arg(readableFileName(bytes)));
    DPKFromDCPBtn->setFocus();
}

void GeneralInfoPage::showFileName(const std::string& bytes)
{
    // The edit shows the name readably; Enter in it loads the file again
    // while it shows that text.
    const QString shown = readableFileName(bytes);
    if (FileNameEdit->text() != shown)
        FileNameEdit->setText(shown);
    m_fileNameShown = shown;
    m_fileNameBytes = bytes;
}

void GeneralInfoPage::showDescription(const LoadedPackage& package)
{
    DescriptionEdit->setText(QString::fromStdString(package.descriptionText()));
}

void GeneralInfoPage::showPackageInfo(const LoadedPackage& package)
{
    showLine(CompilerEdit, compilerLineText(package));
    const uint32_t bits = package.flags();
    ProducerLabel->setText(
        QStringLiteral("by %1 for %2")
            .arg(QLatin1String(producerText(package.producer())), QLatin1String(consumerText(package.consumer()))));
    QStringList right;
    if (bits & PackageFlag::NoDuplicateCheck)
        right << QStringLiteral("no dup. check");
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
        auto* item = new QListWidgetItem(package.nameText(unit.name));
        item->setData(Qt::UserRole, int(unit.flagSet()));
        ContainListBox->addItem(item);
    }
    const uint32_t flags = package.flags();
    if (flags & PackageFlag::NeverBuild)
        RebNeverCheck->setChecked(true);
    else
        RebAlwaysCheck->setChecked(true);
    DesignCheck->setChecked(flags & PackageFlag::DesignOnly);
    RunTimeCheck->setChecked(flags & PackageFlag::RunOnly);
    ModTypeUndefinedCheck->setChecked(false);
    if (!(flags & PackageFlag::ModuleTypeMask))
        ModTypeEXECheck->setChecked(true);
    if (flags & PackageFlag::PackageModule)
        ModTypePackageCheck->setChecked(true);
    if (flags & PackageFlag::LibraryModule)
        ModTypeLibraryCheck->setChecked(true);
}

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
    const auto chosen = m_dialogs.openFile(window(), r);
    if (chosen)
        emit loadRequested(*chosen);
}

void GeneralInfoPage::handleFileNameKey(int key)
{
    if (key != EnterKey)
        return;
    const QString text = FileNameEdit->text();
    emit loadRequested(text == m_fileNameShown ? fileNameText(m_fileNameBytes) : text);
}

void GeneralInfoPage::showUnitFlags()
{
    const int row = selectedRow(ContainListBox);
    if (ContainListBox->count() < 1 || row < 0)
        return;
    const auto set = static_cast<UnitFlagSet>(ContainListBox->item(row)->data(Qt::UserRole).toInt());
    QCheckBox* boxes[] = {MainUnitCheck,    PackageUnitCheck,  WeakUnitCheck,
                          OrgWeakUnitCheck, ImplicitUnitCheck, WeakPackageUnitCheck};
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
    if (RequireListBox->count() < 1 || selected.isEmpty())
        return;
    emit searchRequested(selected.first()->text());
}

} // namespace quillon::gui
