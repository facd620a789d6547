// The System page: the IDE's known packages and package settings.

#include "gui/pages/SystemPage.h"

#include "gui/Dialogs.h"
#include "gui/Guarded.h"
#include "gui/KeyCode.h"
#include "gui/PathEdit.h"
#include "gui/pages/GeneralInfoPage.h"
#include "settings/IdeSettings.h"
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

// A row of the list: header clicks sort by the list views' rule.
class KnownPackageItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return listViewCompare(text(column), other.text(column)) < 0;
    }
};

} // namespace

SystemPage::SystemPage(Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_dialogs(dialogs), m_prefix(prefix)
{
    setObjectName(QStringLiteral("SystemTabSheet"));
    QWidget* p = this;
    auto* lay = new QGridLayout(p);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setHorizontalSpacing(6);
    lay->setVerticalSpacing(2);

    lay->addWidget(new QLabel(QStringLiteral("Known Packages:"), p), 0, 0, 1, 2);
    KnownPackListView = new QTreeWidget(p);
    KnownPackListView->setObjectName(QStringLiteral("KnownPackListView"));
    KnownPackListView->setRootIsDecorated(false);
    KnownPackListView->setUniformRowHeights(true);
    KnownPackListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    KnownPackListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KnownPackListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status"), QStringLiteral("Description"),
                                        QStringLiteral("Type"), QStringLiteral("Shared"), QStringLiteral("Location"),
                                        QStringLiteral("Size"), QStringLiteral("Modified"), QStringLiteral("Created"),
                                        QStringLiteral("Last Access"), QStringLiteral("TotLinks")});
    const int widths[] = {100, 42, 120, 46, 46, 140, 60, 80, 80, 80};
    for (int c = 0; c < 10; ++c)
        KnownPackListView->setColumnWidth(c, widths[c]);
    KnownPackListView->headerItem()->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
    KnownPackListView->headerItem()->setTextAlignment(10, Qt::AlignRight | Qt::AlignVCenter);
    lay->addWidget(KnownPackListView, 1, 0, 1, 2);
    lay->setRowStretch(1, 1);

    auto mk = [p](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), p);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    auto* buttons = new QHBoxLayout;
    LoadKnownPackBtn = mk("LoadKnownPackBtn", "Load Selected");
    LoadKnownPackBtn->setEnabled(false);
    AddKnownPackBtn = mk("AddKnownPackBtn", "Add Package");
    ModifyKnownPackBtn = mk("ModifyKnownPackBtn", "Modify Properties");
    RemoveKnownPackBtn = mk("RemoveKnownPackBtn", "Remove Package");
    ModifyKnownPackBtn->setEnabled(false);
    RemoveKnownPackBtn->setEnabled(false);
    // These three are never shown.
    for (QPushButton* b : {AddKnownPackBtn, ModifyKnownPackBtn, RemoveKnownPackBtn}) {
        b->setVisible(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    buttons->addWidget(new QLabel(QStringLiteral("Default Package:"), p));
    DefPackFilenameEdit = new PathEdit(p);
    DefPackFilenameEdit->setObjectName(QStringLiteral("DefPackFilenameEdit"));
    DefPackFilenameEdit->setAcceptDrops(true);
    buttons->insertWidget(0, LoadKnownPackBtn);
    buttons->addWidget(DefPackFilenameEdit, 2);
    lay->addLayout(buttons, 2, 0, 1, 2);

    auto group = [p](const char* caption) {
        auto* g = new QGroupBox(QLatin1String(caption), p);
        auto* l = new QVBoxLayout(g);
        l->setContentsMargins(4, 2, 4, 2);
        l->setSpacing(0);
        return g;
    };
    auto check = [](QGroupBox* g, const char* name, const char* caption) {
        auto* c = new QCheckBox(QLatin1String(caption), g);
        c->setObjectName(QLatin1String(name));
        g->layout()->addWidget(c);
        return c;
    };
    auto* left = new QVBoxLayout;
    QGroupBox* po = group("Package Opt.:");
    POShowDetailsCheck = check(po, "POShowDetailsCheck", "Show Details");
    POWarnOnRebuildCheck = check(po, "POWarnOnRebuildCheck", "Warn On Rebuild");
    QGroupBox* dbg = group("Debugging Options:");
    DODetailedExcpCheck = check(dbg, "DODetailedExcpCheck", "Detailed Exception");
    DOWatchesOnTopCheck = check(dbg, "DOWatchesOnTopCheck", "Fly Over Watches");
    DOCPURegisterCheck = check(dbg, "DOCPURegisterCheck", "CPU Registers");
    left->addWidget(po);
    left->addWidget(dbg);
    lay->addLayout(left, 3, 0);

    auto* paths = new QGroupBox(QStringLiteral("Compiler Paths:"), p);
    auto* pl = new QGridLayout(paths);
    pl->setContentsMargins(4, 2, 4, 2);
    pl->setSpacing(2);
    PackDLLDiretoryEdit = new PathEdit(paths);
    PackDLLDiretoryEdit->setObjectName(QStringLiteral("PackDLLDiretoryEdit"));
    PackDCPDiretoryEdit = new PathEdit(paths);
    PackDCPDiretoryEdit->setObjectName(QStringLiteral("PackDCPDiretoryEdit"));
    LibPathEdit = new QLineEdit(paths);
    LibPathEdit->setObjectName(QStringLiteral("LibPathEdit"));
    pl->addWidget(new QLabel(QStringLiteral("Pack. DLL Out:"), paths), 0, 0);
    pl->addWidget(PackDLLDiretoryEdit, 0, 1);
    pl->addWidget(new QLabel(QStringLiteral("Pack. DCP Out:"), paths), 1, 0);
    pl->addWidget(PackDCPDiretoryEdit, 1, 1);
    pl->addWidget(new QLabel(QStringLiteral("Delphi Library Path:"), paths), 2, 0, 1, 2);
    pl->addWidget(LibPathEdit, 3, 0, 1, 2);
    lay->addWidget(paths, 3, 1);
    lay->setColumnStretch(1, 1);

    KnownPackListView->installEventFilter(this);
    connect(KnownPackListView->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        guarded(this, m_dialogs, [this, column] { KnownPackListView->sortItems(column, Qt::AscendingOrder); });
    });
    connect(KnownPackListView, &QTreeWidget::currentItemChanged, this,
            [this] { guarded(this, m_dialogs, [this] { selectKnownPackage(); }); });
    connect(KnownPackListView, &QTreeWidget::itemDoubleClicked, this,
            [this] { guarded(this, m_dialogs, [this] { loadKnownPackage(); }); });
    connect(LoadKnownPackBtn, &QPushButton::clicked, this,
            [this] { guarded(this, m_dialogs, [this] { loadKnownPackage(); }); });
    connect(AddKnownPackBtn, &QPushButton::clicked, this,
            [this] { guarded(this, m_dialogs, [this] { addKnownPackage(); }); });

    // Every change after the fill is stored at once.
    auto onChange = [this](auto* sender, auto signal, void (SystemPage::*handler)()) {
        connect(sender, signal, this, [this, handler] {
            if (!m_filling)
                guarded(this, m_dialogs, [this, handler] { (this->*handler)(); });
        });
    };
    onChange(DefPackFilenameEdit, &PathEdit::textChanged, &SystemPage::storeDefaultPackageName);
    onChange(PackDLLDiretoryEdit, &PathEdit::textChanged, &SystemPage::storePackageOutputFolder);
    onChange(PackDCPDiretoryEdit, &PathEdit::textChanged, &SystemPage::storeDcpOutputFolder);
    onChange(LibPathEdit, &QLineEdit::textChanged, &SystemPage::storeSearchPath);
    onChange(POShowDetailsCheck, &QCheckBox::toggled, &SystemPage::storeShowDetails);
    onChange(POWarnOnRebuildCheck, &QCheckBox::toggled, &SystemPage::storeWarnOnRebuild);
    onChange(DODetailedExcpCheck, &QCheckBox::toggled, &SystemPage::storeDetailedExceptions);
    onChange(DOWatchesOnTopCheck, &QCheckBox::toggled, &SystemPage::storeWatchesOnTop);
    onChange(DOCPURegisterCheck, &QCheckBox::toggled, &SystemPage::storeCpuView);

    // Browsing and dropping replace a box's text, which counts as typing.
    DefPackFilenameEdit->onBrowse = [this] {
        guarded(this, m_dialogs, [this] {
            FileDialogRequest r;
            r.title = QStringLiteral("Select Default Package");
            r.filter = QStringLiteral("Package Source (*.DPK)|*.DPK");
            r.mustExist = true;
            if (const auto chosen = m_dialogs.openFile(window(), r))
                DefPackFilenameEdit->setText(QuotedFileName(m_prefix.windowsPath(chosen->toStdString())));
        });
    };
    DefPackFilenameEdit->onDropFile = [this](const QString& path) {
        return QuotedFileName(m_prefix.windowsPath(path.toStdString()));
    };
    for (PathEdit* box : {PackDLLDiretoryEdit, PackDCPDiretoryEdit}) {
        box->onBrowse = [this, box] {
            guarded(this, m_dialogs, [this, box] {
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
    DefPackFilenameEdit->setFixedWidth(DefPackFilenameEdit->width());
}

void SystemPage::fillFromRegistry()
{
    m_filling = true;
    QStringList sharedPackages;
    const IdeSettingsSnapshot d = readIdeSettingsSnapshot(m_prefix, sharedPackages);
    emit sharedPackagesRead(sharedPackages);
    for (const KnownPackageRow& row : d.rows) {
        auto* item = new KnownPackageItem(KnownPackListView);
        item->setText(0, row.caption());
        const QStringList sub = row.subItems();
        for (int i = 0; i < sub.size(); ++i)
            item->setText(i + 1, sub[i]);
        item->setTextAlignment(6, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(10, Qt::AlignRight | Qt::AlignVCenter);
    }
    if (d.defaultPackage)
        DefPackFilenameEdit->setText(*d.defaultPackage);
    if (d.dllOutputDir)
        PackDLLDiretoryEdit->setText(*d.dllOutputDir);
    if (d.dcpOutputDir)
        PackDCPDiretoryEdit->setText(*d.dcpOutputDir);
    if (d.searchPath)
        LibPathEdit->setText(*d.searchPath);
    const std::pair<const std::optional<int32_t>&, QCheckBox*> checks[] = {
        {d.warnOnRebuild, POWarnOnRebuildCheck},     {d.showDetails, POShowDetailsCheck},
        {d.detailedExceptions, DODetailedExcpCheck}, {d.flyOverWatches, DOWatchesOnTopCheck},
        {d.enableCPU, DOCPURegisterCheck},
    };
    for (const auto& [value, box] : checks)
        if (value)
            box->setChecked(*value != 0);
    m_filling = false;
    // The list starts with no row chosen.
    KnownPackListView->setCurrentItem(nullptr);
    LoadKnownPackBtn->setEnabled(false);
    // A registry file that could not be read left the page empty: say why,
    // once; the writes to it are refused with their own message.
    for (const std::string& problem : d.hiveProblems)
        showFailure(this, m_dialogs, QString::fromStdString(problem));
    if (d.failure)
        throw Error(*d.failure);
}

void SystemPage::selectKnownPackage()
{
    const QTreeWidgetItem* row = KnownPackListView->currentItem();
    if (!row)
        return;
    const bool enabled = LoadSelectedEnabled(KnownPackListView->topLevelItemCount(), row->text(1));
    LoadKnownPackBtn->setEnabled(enabled);
    ModifyKnownPackBtn->setEnabled(enabled);
    RemoveKnownPackBtn->setEnabled(enabled);
}

void SystemPage::loadKnownPackage()
{
    const QTreeWidgetItem* row = KnownPackListView->currentItem();
    if (KnownPackListView->topLevelItemCount() < 1 || !row || !row->isSelected())
        return;
    const auto file = KnownPackageFile(m_prefix, row->text(5), row->text(0));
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

void SystemPage::storeDefaultPackageName()
{
    WriteAddToPackageName(m_prefix, DefaultPackageFileName(m_prefix, DefPackFilenameEdit->text()));
}

void SystemPage::storePackageOutputFolder()
{
    WritePackageDLLOutputDir(m_prefix, PackDLLDiretoryEdit->text());
}

void SystemPage::storeDcpOutputFolder()
{
    WritePackageDCPOutputDir(m_prefix, PackDCPDiretoryEdit->text());
}

void SystemPage::storeSearchPath()
{
    WriteSearchPath(m_prefix, LibPathEdit->text());
}

void SystemPage::storeShowDetails()
{
    WriteCompilingOption(m_prefix, QStringLiteral("ShowPackageDetails"), POShowDetailsCheck->isChecked());
}

void SystemPage::storeWarnOnRebuild()
{
    WriteCompilingOption(m_prefix, QStringLiteral("WarnOnPackageRebuild"), POWarnOnRebuildCheck->isChecked());
}

void SystemPage::storeDetailedExceptions()
{
    WriteDebuggingOption(m_prefix, QStringLiteral("DetailedExceptions"), DODetailedExcpCheck->isChecked());
}

void SystemPage::storeWatchesOnTop()
{
    WriteDebuggingOption(m_prefix, QStringLiteral("FlyOverWatches"), DOWatchesOnTopCheck->isChecked());
}

void SystemPage::storeCpuView()
{
    WriteDebuggingOption(m_prefix, QStringLiteral("EnableCPU"), DOCPURegisterCheck->isChecked());
}

bool SystemPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == static_cast<QObject*>(KnownPackListView) && event->type() == QEvent::KeyPress) {
        const int code = keyCode(static_cast<QKeyEvent*>(event));
        guarded(this, m_dialogs, [&] { handleKnownPackageKey(code); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillon::gui
