// The SmartFind page: a folder search for package-related files.

#include "gui/TPackageForm.h"
#include "gui/TSStatusBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::gui {

// What this page keeps between its handlers.
struct FindPageState {
};

// The specialization is defined here because this is where FindPageState is a complete type. A
// delete through a pointer to an incomplete type would not run its destructor, so the delete has
// to stay below the struct.
template <>
void PageStateDeleter<FindPageState>::operator()(FindPageState* p) const
{
    delete p;
}

// The file types of the search: pairs of a shown description and a mask.
const char* const kPackSearchFilter =
    "Package Library (*.DPL)|*.DPL|Package Source (*.DPK)|*.DPK|Package Collection Editor (*.PCE)|*.PCE|"
    "Compiled Package (*.DCP)|*.DCP|Package Collection (*.DPC)|*.DPC|Description Resource Compiler (*.DRC)|*.DRC|"
    "Delphi Compiled Unit (*.DCU)|*.DCU|Delphi Resource File (*.RES)|*.RES|Delphi Unit Source (*.PAS)|*.PAS";

// Lays the page out as a grid of two columns: the folder tree and the search options share the
// top, the report spans both columns in row 2 and the status bar spans them in row 3. Each widget
// is created with the page as its parent, so Qt destroys them with it and the member pointers own
// nothing.
void TPackageForm::buildFindPage()
{
    QWidget* p = FindTabSheet;
    auto* lay = new QGridLayout(p);
    lay->setContentsMargins(4, 4, 4, 2);
    lay->setHorizontalSpacing(6);
    lay->setVerticalSpacing(2);

    auto* treeCol = new QVBoxLayout;
    treeCol->setSpacing(1);
    treeCol->addWidget(new QLabel(QStringLiteral("Select Path:"), p));
    FindPackageShellTree = new QTreeView(p);
    FindPackageShellTree->setObjectName(QStringLiteral("FindPackageShellTree"));
    // The tree is made the model's parent because setModel takes no ownership; without a parent
    // the model would outlive the view.
    FindPackageShellModel = new QFileSystemModel(FindPackageShellTree);
    // Only folders are listed, since no file flag is set. Hidden and System are needed as well, or
    // folders with those attributes would be missing from the tree.
    FindPackageShellModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    FindPackageShellModel->setReadOnly(true);
    FindPackageShellTree->setModel(FindPackageShellModel);
    // setRootPath returns the index of the path it sets, and handing that index straight to the
    // view keeps both on the same root.
    FindPackageShellTree->setRootIndex(FindPackageShellModel->setRootPath(QString()));
    FindPackageShellTree->setHeaderHidden(true);
    // Column 0 holds the folder name and stays. The loop has to come after setModel, because until
    // then the view has no such columns to hide.
    for (int c = 1; c < FindPackageShellModel->columnCount(); ++c)
        FindPackageShellTree->hideColumn(c);
    FindPackageShellTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeCol->addWidget(FindPackageShellTree, 1);
    lay->addLayout(treeCol, 0, 0, 2, 1);

    auto* opts = new QGridLayout;
    opts->setSpacing(2);
    opts->addWidget(new QLabel(QStringLiteral("File Mask:"), p), 0, 0);
    PackSearchMaskEdit = new QLineEdit(QStringLiteral("*.dpl"), p);
    PackSearchMaskEdit->setObjectName(QStringLiteral("PackSearchMaskEdit"));
    // The form's eventFilter sees the key presses of this edit before the edit handles them.
    PackSearchMaskEdit->installEventFilter(this);
    opts->addWidget(PackSearchMaskEdit, 0, 1);
    opts->addWidget(new QLabel(QStringLiteral("File Type:"), p), 1, 0);
    PackSearchFilterCombo = new QComboBox(p);
    PackSearchFilterCombo->setObjectName(QStringLiteral("PackSearchFilterCombo"));
    const QStringList parts = QString::fromLatin1(kPackSearchFilter).split(QLatin1Char('|'));
    // The filter text splits into 18 parts, which give nine entries: i = 0 adds "Package Library
    // (*.DPL)" with "*.DPL" as its data, and i = 16 adds the last pair. The test on i + 1 keeps a
    // description that has no mask after it from being read past the end.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        PackSearchFilterCombo->addItem(parts[i], parts[i + 1]);
    // Entry 0 is the DPL type, which agrees with the mask the edit starts with. FindReqDPLBtnClick
    // also selects the DPL type by this index, so the first pair of the filter has to remain DPL.
    PackSearchFilterCombo->setCurrentIndex(0);
    opts->addWidget(PackSearchFilterCombo, 1, 1);
    auto* checks = new QHBoxLayout;
    AutoClearReportCheck = new QCheckBox(QStringLiteral("Auto Clear"), p);
    AutoClearReportCheck->setObjectName(QStringLiteral("AutoClearReportCheck"));
    AutoClearReportCheck->setChecked(true);
    FindPackSYSTEMOnlyCheck = new QCheckBox(QStringLiteral("Check \\SYSTEM Folder only"), p);
    FindPackSYSTEMOnlyCheck->setObjectName(QStringLiteral("FindPackSYSTEMOnlyCheck"));
    checks->addWidget(AutoClearReportCheck);
    checks->addWidget(FindPackSYSTEMOnlyCheck);
    opts->addLayout(checks, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    // Captures the page by value and gives it to each button as parent; the layouts only position
    // the buttons.
    auto mk = [p](const char* name, const char* caption) {
        auto* b = new QPushButton(QLatin1String(caption), p);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    FindPackStartStopBTN = mk("FindPackStartStopBTN", "Search!");
    FindPackStartStopBTN->setEnabled(false);
    FindPackLoadPackageBtn = mk("FindPackLoadPackageBtn", "Load Package");
    FindPackLoadPackageBtn->setEnabled(false);
    FindPackClearReportBtn = mk("FindPackClearReportBtn", "Clear Report");
    buttons->addWidget(FindPackStartStopBTN);
    buttons->addWidget(FindPackLoadPackageBtn);
    buttons->addWidget(FindPackClearReportBtn);
    opts->addLayout(buttons, 3, 0, 1, 2);
    lay->addLayout(opts, 0, 1);
    lay->setColumnStretch(0, 1);
    lay->setColumnStretch(1, 1);

    FindPackageListView = new QTreeWidget(p);
    FindPackageListView->setObjectName(QStringLiteral("FindPackageListView"));
    FindPackageListView->setRootIsDecorated(false);
    // The view measures one row and uses that height for the whole list, which is quick for long
    // reports but requires that rows do not differ in height.
    FindPackageListView->setUniformRowHeights(true);
    FindPackageListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FindPackageListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FindPackageListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Location"), QStringLiteral("Size"),
                                          QStringLiteral("Type"), QStringLiteral("Shared"), QStringLiteral("Modified"),
                                          QStringLiteral("Created"), QStringLiteral("Last Access"),
                                          QStringLiteral("TotLinks")});
    // One width for each column from Name to Last Access. The ninth column, TotLinks, has none,
    // since the last section of a tree view's header stretches over the remaining width by
    // default.
    const int widths[] = {120, 140, 60, 55, 46, 80, 80, 80};
    // The bound 8 is the length of widths, not the column count of 9. The header labels must be
    // set first, because they create the columns being sized.
    for (int c = 0; c < 8; ++c)
        FindPackageListView->setColumnWidth(c, widths[c]);
    // Column 2 is Size. This aligns the heading alone; the rows need their own alignment.
    FindPackageListView->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    FindPackageListView->installEventFilter(this);
    lay->addWidget(FindPackageListView, 2, 0, 1, 2);
    // Extra height goes to the report, so the options and the status bar keep their natural
    // height.
    lay->setRowStretch(2, 1);
    SmartFindStatusBar = new TSStatusBar({90}, {QStringLiteral("Files:")}, p);
    SmartFindStatusBar->setObjectName(QStringLiteral("SmartFindStatusBar"));
    lay->addWidget(SmartFindStatusBar, 3, 0, 1, 2);
}

void TPackageForm::PackSearchFilterComboChange() {}
void TPackageForm::PackSearchMaskEditKeyDown(int) {}
void TPackageForm::FindPackStartStopBTNClick() {}
void TPackageForm::FindPackClearReportBtnClick() {}
void TPackageForm::FindPackSYSTEMOnlyCheckClick() {}
void TPackageForm::FindPackageShellTreeChange() {}
void TPackageForm::FindPackageListViewClick() {}
void TPackageForm::FindPackLoadPackageBtnClick() {}
void TPackageForm::FindPackageListViewDblClick() {}
void TPackageForm::FindPackageListViewKeyDown(int) {}
void TPackageForm::FindPackageFileAddFile(const QString&) {}
void TPackageForm::FindPackageFileEndSearch() {}

} // namespace quillon::gui
