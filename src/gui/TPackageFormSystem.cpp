// The System page: the IDE's known packages and package settings.

#include "gui/TBrowseEdit.h"
#include "gui/TPackageForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::gui {

// What this page keeps between its handlers.
struct SystemPageState {
};

// Each page state has its own specialization of the deleter, placed after the struct it deletes.
// Members added to SystemPageState are thus destroyed properly without the form's header having to
// know them.
template <>
void PageStateDeleter<SystemPageState>::operator()(SystemPageState* p) const
{
    delete p;
}

// Builds the widgets in four grid rows: a caption, the package list, a row of buttons with the
// default package, and at the bottom the options beside the compiler paths. It only creates and
// arranges them; no values are read here.
void TPackageForm::buildSystemPage()
{
    QWidget* p = SystemTabSheet;
    auto* lay = new QGridLayout(p);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setHorizontalSpacing(6);
    lay->setVerticalSpacing(2);

    lay->addWidget(new QLabel(QStringLiteral("Known Packages:"), p), 0, 0, 1, 2);
    KnownPackListView = new QTreeWidget(p);
    KnownPackListView->setObjectName(QStringLiteral("KnownPackListView"));
    KnownPackListView->setRootIsDecorated(false);
    // Saves measuring each row, on the condition that all rows are equally high.
    KnownPackListView->setUniformRowHeights(true);
    KnownPackListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    KnownPackListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    KnownPackListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Status"),
                                        QStringLiteral("Description"), QStringLiteral("Type"),
                                        QStringLiteral("Shared"), QStringLiteral("Location"), QStringLiteral("Size"),
                                        QStringLiteral("Modified"), QStringLiteral("Created"),
                                        QStringLiteral("Last Access"), QStringLiteral("TotLinks")});
    // The position is the column number, so the 140 at index 5 belongs to Location. A column
    // inserted among the labels needs a width at the same place, and the alignments below need new
    // numbers.
    const int widths[] = {100, 42, 120, 46, 46, 140, 60, 80, 80, 80};
    // Covers columns 0 to 9. The eleventh, TotLinks, is left to the header, which stretches its
    // last section.
    for (int c = 0; c < 10; ++c)
        KnownPackListView->setColumnWidth(c, widths[c]);
    // Columns 6 and 10 are Size and TotLinks, the numeric ones; only their headings are aligned
    // here.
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
        // Hiding them explicitly keeps them hidden when the page itself is shown. A hidden widget
        // takes no room in the layout, so they leave no gap in the row.
        b->setVisible(false);
        buttons->addWidget(b);
    }
    // The stretch pushes the default package to the right, away from the buttons.
    buttons->addStretch(1);
    buttons->addWidget(new QLabel(QStringLiteral("Default Package:"), p));
    DefPackFilenameEdit = new TBrowseEdit(p);
    DefPackFilenameEdit->setObjectName(QStringLiteral("DefPackFilenameEdit"));
    // Qt delivers drag and drop events only to widgets that accept drops.
    DefPackFilenameEdit->setAcceptDrops(true);
    // Inserted at index 0 because the three hidden buttons are already in the row; appending it
    // would put it at the right end, after the caption.
    buttons->insertWidget(0, LoadKnownPackBtn);
    // With a stretch of 2 against 1 for the gap, the edit takes about two thirds of the spare
    // width.
    buttons->addWidget(DefPackFilenameEdit, 2);
    lay->addLayout(buttons, 2, 0, 1, 2);

    // Gives the box its layout right away, because check adds to whatever g->layout() returns and
    // would dereference null on a box without one.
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
    PackDLLDiretoryEdit = new TBrowseEdit(paths);
    // The spelling is part of the object name, so a lookup by name has to use it exactly as
    // written.
    PackDLLDiretoryEdit->setObjectName(QStringLiteral("PackDLLDiretoryEdit"));
    PackDCPDiretoryEdit = new TBrowseEdit(paths);
    PackDCPDiretoryEdit->setObjectName(QStringLiteral("PackDCPDiretoryEdit"));
    LibPathEdit = new QLineEdit(paths);
    LibPathEdit->setObjectName(QStringLiteral("LibPathEdit"));
    pl->addWidget(new QLabel(QStringLiteral("Pack. DLL Out:"), paths), 0, 0);
    pl->addWidget(PackDLLDiretoryEdit, 0, 1);
    pl->addWidget(new QLabel(QStringLiteral("Pack. DCP Out:"), paths), 1, 0);
    pl->addWidget(PackDCPDiretoryEdit, 1, 1);
    // The library path gets two full rows, caption above edit, since it has no second column to
    // share and can be long.
    pl->addWidget(new QLabel(QStringLiteral("Delphi Library Path:"), paths), 2, 0, 1, 2);
    pl->addWidget(LibPathEdit, 3, 0, 1, 2);
    lay->addWidget(paths, 3, 1);
    // Spare width goes to the paths, and the option groups on the left keep the width their
    // captions need.
    lay->setColumnStretch(1, 1);
}

void TPackageForm::FillSystemPage() {}
void TPackageForm::KnownPackListViewChange() {}
void TPackageForm::LoadKnownPackBtnClick() {}
void TPackageForm::AddKnownPackBtnClick() {}

} // namespace quillon::gui
