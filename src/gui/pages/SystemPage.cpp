// The System page: the IDE's known packages and package settings.

#include "gui/pages/SystemPage.h"

#include "gui/Dialogs.h"
#include "gui/Guarded.h"
#include "gui/KeyCode.h"
#include "gui/PathEdit.h"
#include "gui/SourceCommands.h"
#include "gui/pages/GeneralInfoPage.h"
#include "gui/pages/PageWidgets.h"
#include "settings/IdeSettingsSnapshot.h"
#include "util/Error.h"
#include "util/ListViewCompare.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::gui {

namespace {

// The page's handlers run under the guarded wrapper: a failed read or write
// goes to the error box from here.
void raiseFailure(const Status& status)
{
    // A success falls through and does nothing, so a write can be wrapped in this call directly.
    // On failure the exception unwinds the caller, so code placed after the call runs just when
    // the step worked.
    if (!status)
        throw Error(status.failure());
}

// A row of the list: header clicks sort by the list views' rule.
class KnownPackageItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // QTreeWidget calls this while sorting, which is why fillFromRegistry makes its rows of this
    // type: a plain item would be ordered by Qt's own text comparison.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        // An item that is not in a tree has no sort column to ask for, so it compares by its first
        // column.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        // The comparison gives a negative number when this row comes first. Equal texts give false
        // for both orders, as sorting requires.
        return listViewCompare(text(column), other.text(column)) < 0;
    }
};

} // namespace

// Builds the controls from top to bottom, then connects them. The order matters: the connections
// need the controls to exist, and the option table must be filled before the loop that connects
// its check boxes.
SystemPage::SystemPage(Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_prefix(prefix)
{
    QWidget* p = this;
    QGridLayout* lay = pageGrid(p, "SystemTabSheet", {4, 4, 4, 4}, 6, 2);

    lay->addWidget(new QLabel(QStringLiteral("Known Packages:"), p), 0, 0, 1, 2);
    KnownPackListView = named(new QTreeWidget(p), "KnownPackListView");
    setUpReportList(KnownPackListView);
    QStringList titles;
    for (const char* title : KnownPackageColumnTitles)
        titles << QLatin1String(title);
    // Setting the labels also creates the columns, one for each title, so the widths and the
    // header alignment have to come after it.
    KnownPackListView->setHeaderLabels(titles);
    // TotLinks keeps the view's default width.
    const std::pair<KnownPackageColumn, int> widths[] = {
        {KnownPackageColumn::Name, 100},        {KnownPackageColumn::Status, 42},
        {KnownPackageColumn::Description, 120}, {KnownPackageColumn::Type, 46},
        {KnownPackageColumn::Shared, 46},       {KnownPackageColumn::Location, 140},
        {KnownPackageColumn::Size, 60},         {KnownPackageColumn::Modified, 80},
        {KnownPackageColumn::Created, 80},      {KnownPackageColumn::LastAccess, 80},
    };
    for (const auto& [column, width] : widths)
        KnownPackListView->setColumnWidth(static_cast<int>(column), width);
    // Number columns get a right-aligned header; fillFromRegistry applies the same test to the
    // cells, so that titles and figures line up.
    for (int c = 0; c < kKnownPackageColumnCount; ++c)
        if (isNumberColumn(static_cast<KnownPackageColumn>(c)))
            KnownPackListView->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(KnownPackListView, 1, 0, 1, 2);
    lay->setRowStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    LoadKnownPackBtn = pushButton(p, "LoadKnownPackBtn", QStringLiteral("Load Selected"));
    // No row is chosen yet. selectKnownPackage enables the button once a row that may be loaded
    // becomes current.
    LoadKnownPackBtn->setEnabled(false);
    AddKnownPackBtn = pushButton(p, "AddKnownPackBtn", QStringLiteral("Add Package"));
    ModifyKnownPackBtn = pushButton(p, "ModifyKnownPackBtn", QStringLiteral("Modify Properties"));
    RemoveKnownPackBtn = pushButton(p, "RemoveKnownPackBtn", QStringLiteral("Remove Package"));
    ModifyKnownPackBtn->setEnabled(false);
    RemoveKnownPackBtn->setEnabled(false);
    // These three are never shown.
    for (QPushButton* b : {AddKnownPackBtn, ModifyKnownPackBtn, RemoveKnownPackBtn}) {
        // Hidden, but still created: selectKnownPackage switches the Modify and Remove buttons
        // without testing the pointers.
        b->setVisible(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* defaultLabel = new QLabel(QStringLiteral("Default Package:"), p);
    buttons->addWidget(defaultLabel);
    DefPackFilenameEdit = named(new PathEdit(p), "DefPackFilenameEdit");
    DefPackFilenameEdit->setAcceptDrops(true);
    // Inserted at index 0, so Load stands at the left end of the row, before the hidden buttons,
    // the gap, the label and the path box, although it is added after most of them.
    buttons->insertWidget(0, LoadKnownPackBtn);
    // Stretch 2 against the gap's 1: of the room shared by the two, the box takes about twice as
    // much as the gap, until keepFixedSizes pins its width.
    buttons->addWidget(DefPackFilenameEdit, 2);
    lay->addLayout(buttons, 2, 0, 1, 2);

    const QMargins groupMargins(4, 2, 4, 2);
    auto* left = new QVBoxLayout;
    QGroupBox* po = columnGroup(p, QStringLiteral("Package Opt.:"), groupMargins);
    POShowDetailsCheck = checkBox(po, "POShowDetailsCheck", QStringLiteral("Show Details"), po->layout());
    POWarnOnRebuildCheck = checkBox(po, "POWarnOnRebuildCheck", QStringLiteral("Warn On Rebuild"), po->layout());
    QGroupBox* dbg = columnGroup(p, QStringLiteral("Debugging Options:"), groupMargins);
    DODetailedExcpCheck = checkBox(dbg, "DODetailedExcpCheck", QStringLiteral("Detailed Exception"), dbg->layout());
    DOWatchesOnTopCheck = checkBox(dbg, "DOWatchesOnTopCheck", QStringLiteral("Fly Over Watches"), dbg->layout());
    DOCPURegisterCheck = checkBox(dbg, "DOCPURegisterCheck", QStringLiteral("CPU Registers"), dbg->layout());
    left->addWidget(po);
    left->addWidget(dbg);
    lay->addLayout(left, 3, 0);

    auto* paths = new QGroupBox(QStringLiteral("Compiler Paths:"), p);
    auto* pl = new QGridLayout(paths);
    pl->setContentsMargins(groupMargins);
    pl->setSpacing(2);
    PackDLLDiretoryEdit = named(new PathEdit(paths), "PackDLLDiretoryEdit");
    PackDCPDiretoryEdit = named(new PathEdit(paths), "PackDCPDiretoryEdit");
    LibPathEdit = named(new QLineEdit(paths), "LibPathEdit");
    pl->addWidget(new QLabel(QStringLiteral("Pack. DLL Out:"), paths), 0, 0);
    pl->addWidget(PackDLLDiretoryEdit, 0, 1);
    pl->addWidget(new QLabel(QStringLiteral("Pack. DCP Out:"), paths), 1, 0);
    pl->addWidget(PackDCPDiretoryEdit, 1, 1);
    pl->addWidget(new QLabel(QStringLiteral("Delphi Library Path:"), paths), 2, 0, 1, 2);
    pl->addWidget(LibPathEdit, 3, 0, 1, 2);
    lay->addWidget(paths, 3, 1);
    lay->setColumnStretch(1, 1);
    // The Load button is not in this set, because its click handler serves either kind of list and
    // chooses by showsOtherIde().
    m_delphi3Widgets = {KnownPackListView, defaultLabel, DefPackFilenameEdit, po, dbg, paths};
    buildIdeControls(lay, buttons);

    // The one table that ties check boxes to settings. The connections below, the fill and
    // storeSetting all walk it, so a check box missing here would be neither filled nor stored.
    m_optionChecks = {{
        {IdeSetting::WarnOnPackageRebuild, POWarnOnRebuildCheck},
        {IdeSetting::ShowPackageDetails, POShowDetailsCheck},
        {IdeSetting::DetailedExceptions, DODetailedExcpCheck},
        {IdeSetting::FlyOverWatches, DOWatchesOnTopCheck},
        {IdeSetting::EnableCPU, DOCPURegisterCheck},
    }};

    // Key presses in the list reach the page through eventFilter, which is how Enter loads a
    // package.
    KnownPackListView->installEventFilter(this);
    // Every click sorts ascending, so a second click on the same header does not reverse the
    // order. sortItems makes the clicked column the sort column, which KnownPackageItem then
    // reads.
    onNumberSignal(this, m_dialogs, KnownPackListView->header(), &QHeaderView::sectionClicked,
                   [this](int column) { KnownPackListView->sortItems(column, Qt::AscendingOrder); });
    onSignal(this, m_dialogs, KnownPackListView, &QTreeWidget::currentItemChanged, [this] { selectKnownPackage(); });
    onSignal(this, m_dialogs, KnownPackListView, &QTreeWidget::itemDoubleClicked, [this] { loadKnownPackage(); });
    onSignal(this, m_dialogs, LoadKnownPackBtn, &QPushButton::clicked,
             [this] { showsOtherIde() ? openIdeRow() : loadKnownPackage(); });
    onSignal(this, m_dialogs, AddKnownPackBtn, &QPushButton::clicked, [this] { addKnownPackage(); });

    // Every change after the fill is stored at once.
    auto onChange = [this](auto* sender, auto signal, IdeSetting setting) {
        // The m_filling test is made when the signal arrives, so values put in by fillFromRegistry
        // are not written back. The setting is captured by value, since the lambda outlives this
        // call. For the text boxes the signal comes with each edit, so typing three characters
        // makes three writes.
        connect(sender, signal, this, [this, setting] {
            if (!m_filling)
                guarded(this, m_dialogs, [this, setting] { storeSetting(setting); });
        });
    };
    onChange(DefPackFilenameEdit, &PathEdit::textChanged, IdeSetting::DefaultPackage);
    onChange(PackDLLDiretoryEdit, &PathEdit::textChanged, IdeSetting::DllOutputDir);
    onChange(PackDCPDiretoryEdit, &PathEdit::textChanged, IdeSetting::DcpOutputDir);
    onChange(LibPathEdit, &QLineEdit::textChanged, IdeSetting::SearchPath);
    for (const auto& [setting, box] : m_optionChecks)
        onChange(box, &QCheckBox::toggled, setting);

    // Browsing and dropping replace a box's text, which counts as typing.
    DefPackFilenameEdit->onBrowse = [this] {
        guarded(this, m_dialogs, [this] {
            FileDialogRequest r;
            r.title = QStringLiteral("Select Default Package");
            r.filter = QString::fromLatin1(kDpkFilter);
            r.mustExist = true;
            // A cancelled dialog gives no value and leaves the box and the stored setting alone. A
            // chosen file is turned from the host's path into its Windows form and quoted before
            // it is shown.
            if (const auto chosen = m_dialogs.openFile(window(), r))
                DefPackFilenameEdit->setText(quotedFileName(m_prefix.windowsPath(chosen->toStdString())));
        });
    };
    DefPackFilenameEdit->onDropFile = [this](const QString& path) {
        return quotedFileName(m_prefix.windowsPath(path.toStdString()));
    };
    for (PathEdit* box : {PackDLLDiretoryEdit, PackDCPDiretoryEdit}) {
        // The box is captured by value: the handler runs long after the loop variable is gone.
        box->onBrowse = [this, box] {
            guarded(this, m_dialogs, [this, box] {
                // The box holds a Windows path while the dialog takes a host path. Text that
                // cannot be mapped gives an empty start folder instead of stopping the browse.
                const auto start = m_prefix.unixPath(box->text());
                if (const auto chosen =
                        m_dialogs.chooseFolder(window(), QString(), start ? QString::fromStdString(*start) : QString()))
                    box->setText(m_prefix.windowsPath(chosen->toStdString()));
            });
        };
    }
}

void SystemPage::keepFixedSizes()
{
    // Takes the width the box has at this moment, so it must be called after the page is laid out;
    // earlier, it would freeze a width that the layout had not yet set.
    DefPackFilenameEdit->setFixedWidth(DefPackFilenameEdit->width());
}

// Reads all settings in one snapshot and puts them into the controls. Failures are reported at the
// end, so whatever could be read is already on the page. The last step may throw, so the caller
// has to catch.
void SystemPage::fillFromRegistry()
{
    m_filling = true;
    QStringList sharedPackages;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(m_prefix, sharedPackages);
    // Sent before any failure is raised, so the receivers get the list even when part of the read
    // failed.
    emit sharedPackagesRead(sharedPackages);
    for (const KnownPackageRow& row : d.rows) {
        // Constructing the item with the view as its parent appends it to the list and gives the
        // view ownership.
        auto* item = new KnownPackageItem(KnownPackListView);
        // This loop goes by the row's own cell count; a row with fewer cells than there are
        // columns leaves the rest blank.
        for (int c = 0; c < row.cellCount(); ++c)
            item->setText(c, row.cellText(static_cast<KnownPackageColumn>(c)));
        for (int c = 0; c < kKnownPackageColumnCount; ++c)
            if (isNumberColumn(static_cast<KnownPackageColumn>(c)))
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // A setting without a value leaves its box as it is. The box is a template parameter because
    // both PathEdit and QLineEdit are passed.
    const auto setText = [&d](IdeSetting setting, auto* box) {
        if (const std::optional<QString>& text = d.text(setting))
            box->setText(*text);
    };
    setText(IdeSetting::DefaultPackage, DefPackFilenameEdit);
    setText(IdeSetting::DllOutputDir, PackDLLDiretoryEdit);
    setText(IdeSetting::DcpOutputDir, PackDCPDiretoryEdit);
    setText(IdeSetting::SearchPath, LibPathEdit);
    // Any nonzero value ticks the box: a stored 2 shows as ticked and stays 2 until the user
    // toggles it, when storeSetting writes 0 or 1.
    for (const auto& [setting, box] : m_optionChecks)
        if (const std::optional<int32_t>& value = d.option(setting))
            box->setChecked(*value != 0);
    // Cleared only after the last box is set; from here on a change counts as the user's and is
    // stored.
    m_filling = false;
    // The list starts with no row chosen.
    KnownPackListView->setCurrentItem(nullptr);
    // Needed because selectKnownPackage returns early when there is no current row, and so would
    // not disable the button.
    LoadKnownPackBtn->setEnabled(false);
    fillIdeChoice();
    // A registry file that could not be read left the page empty: say why,
    // once; the writes to it are refused with their own message.
    for (const std::string& problem : d.hiveProblems)
        showFailure(this, m_dialogs, QString::fromStdString(problem));
    // Last on purpose: throwing earlier would skip the steps above.
    raiseFailure(d.status);
}

// Runs whenever the current row changes. The row count and the row's Status text decide, and all
// three buttons follow the same answer; with no current row they keep their state.
void SystemPage::selectKnownPackage()
{
    const QTreeWidgetItem* row = KnownPackListView->currentItem();
    if (!row)
        return;
    const bool enabled = loadSelectedEnabled(KnownPackListView->topLevelItemCount(),
                                             row->text(static_cast<int>(KnownPackageColumn::Status)));
    LoadKnownPackBtn->setEnabled(enabled);
    ModifyKnownPackBtn->setEnabled(enabled);
    RemoveKnownPackBtn->setEnabled(enabled);
}

// Shared by the double click, the Load button and Enter. Qt keeps the current row and the
// selection apart, so a row that is current but no longer selected is not loaded.
void SystemPage::loadKnownPackage()
{
    const QTreeWidgetItem* row = KnownPackListView->currentItem();
    if (KnownPackListView->topLevelItemCount() < 1 || !row || !row->isSelected())
        return;
    const auto file = knownPackageFile(m_prefix, row->text(static_cast<int>(KnownPackageColumn::Location)),
                                       row->text(static_cast<int>(KnownPackageColumn::Name)));
    // No file could be worked out from the row's Location and Name, so the request ends without a
    // message.
    if (!file)
        return;
    emit loadRequested(QString::fromStdString(*file));
}

void SystemPage::handleKnownPackageKey(int key)
{
    if (key == EnterKey)
        loadKnownPackage();
}

void SystemPage::addKnownPackage()
{
    // The button is never shown; its dialog's answer would be ignored.
    FileDialogRequest r;
    r.title = QStringLiteral("Add New Package");
    r.filter = QStringLiteral("Package Library (*.DPL)|*.DPL");
    m_dialogs.openFile(window(), r);
}

// Writes what the control holds now, not a value passed along by the signal. A refused write is
// thrown, and the guarded wrapper in the constructor's onChange shows it.
void SystemPage::storeSetting(IdeSetting setting)
{
    switch (setting) {
    case IdeSetting::DefaultPackage:
        // This text alone goes through defaultPackageFileName before it is written; the other
        // three are stored just as they stand in their boxes.
        raiseFailure(writeIdeText(m_prefix, setting, defaultPackageFileName(m_prefix, DefPackFilenameEdit->text())));
        return;
    case IdeSetting::DllOutputDir:
        raiseFailure(writeIdeText(m_prefix, setting, PackDLLDiretoryEdit->text()));
        return;
    case IdeSetting::DcpOutputDir:
        raiseFailure(writeIdeText(m_prefix, setting, PackDCPDiretoryEdit->text()));
        return;
    case IdeSetting::SearchPath:
        raiseFailure(writeIdeText(m_prefix, setting, LibPathEdit->text()));
        return;
    default:
        // The check box settings end up here. Ticking DOCPURegisterCheck, for example, arrives as
        // EnableCPU, matches its table entry and writes 1. A setting that is not in the table
        // writes nothing.
        for (const auto& [option, box] : m_optionChecks)
            if (option == setting)
                raiseFailure(writeIdeOption(m_prefix, setting, box->isChecked() ? 1 : 0));
        return;
    }
}

bool SystemPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == static_cast<QObject*>(KnownPackListView) && event->type() == QEvent::KeyPress) {
        const int code = keyCode(static_cast<QKeyEvent*>(event));
        guarded(this, m_dialogs, [&] { handleKnownPackageKey(code); });
        // The key is not consumed, so the list still handles it itself, for instance to move the
        // current row with the arrows.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// True for the default package box and for widgets inside it, since a drop may land on an inner
// child and not on the box itself.
bool SystemPage::keepsOwnDrop(const QWidget* w) const
{
    return w == DefPackFilenameEdit || DefPackFilenameEdit->isAncestorOf(w);
}

} // namespace quillon::gui
