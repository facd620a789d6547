// The Export and Classes pages: the listing pass and the class browser.

#include "gui/TPackageForm.h"
#include "gui/TSStatusBar.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace quillon::gui {

// What this page keeps between its handlers.
struct ExportPageState {
};

template <>
void PageStateDeleter<ExportPageState>::operator()(ExportPageState* p) const
{
    delete p;
}

void TPackageForm::buildExportPage()
{
    QWidget* p = ExportTabSheet;
    auto* lay = new QVBoxLayout(p);
    lay->setContentsMargins(4, 4, 4, 2);
    lay->setSpacing(2);
    lay->addWidget(new QLabel(QStringLiteral("Exported Functions:"), p));
    ExpFuncView = new QTableView(p);
    ExpFuncView->setObjectName(QStringLiteral("ExpFuncView"));
    ExpFuncView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ExpFuncView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ExpFuncView->setShowGrid(true);
    ExpFuncView->verticalHeader()->hide();
    ExpFuncView->verticalHeader()->setDefaultSectionSize(ExpFuncView->fontMetrics().height() + 3);
    ExpFuncView->horizontalHeader()->setHighlightSections(false);
    ExpFuncView->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(ExpFuncView, 1);
    ExpFuncStatusBar = new TSStatusBar({135, 135, 120},
                                       {QStringLiteral("BaseAddress:"), QStringLiteral("ImageBase:"),
                                        QStringLiteral("Exported Functions:")},
                                       p);
    ExpFuncStatusBar->setObjectName(QStringLiteral("ExpFuncStatusBar"));
    lay->addWidget(ExpFuncStatusBar);
    clearExportList();
}

void TPackageForm::clearExportList()
{
    auto* empty = new QStandardItemModel(0, 3, ExpFuncView);
    empty->setHorizontalHeaderLabels({QStringLiteral("Addr"), QStringLiteral("Ord"), QStringLiteral("Name")});
    QAbstractItemModel* old = ExpFuncView->model();
    ExpFuncView->setModel(empty);
    if (old && old->parent() == ExpFuncView)
        old->deleteLater();
    ExpFuncView->setColumnWidth(0, 67);
    ExpFuncView->setColumnWidth(1, 35);
    ExpFuncView->setColumnWidth(2, 337);
}

void TPackageForm::buildClassesPage()
{
    QWidget* p = ClassesTabSheet;
    auto* lay = new QGridLayout(p);
    lay->setContentsMargins(4, 4, 4, 2);
    lay->setHorizontalSpacing(4);
    lay->setVerticalSpacing(1);
    auto list = [p](const char* name) {
        auto* l = new QListWidget(p);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lay->addWidget(new QLabel(QStringLiteral("Pure Package Units:"), p), 0, 0);
    lay->addWidget(new QLabel(QStringLiteral("Class Definitions:"), p), 0, 1);
    lay->addWidget(new QLabel(QStringLiteral("Class Member Functions:"), p), 0, 2);
    ClassUnitListBox = list("ClassUnitListBox");
    ClassDefListBox = list("ClassDefListBox");
    ClassMemberListBox = list("ClassMemberListBox");
    lay->addWidget(ClassUnitListBox, 1, 0);
    lay->addWidget(ClassDefListBox, 1, 1);
    lay->addWidget(ClassMemberListBox, 1, 2);
    lay->addWidget(new QLabel(QStringLiteral("Function Info:"), p), 2, 0, 1, 3);
    MethodMemo = new QPlainTextEdit(p);
    MethodMemo->setObjectName(QStringLiteral("MethodMemo"));
    MethodMemo->setReadOnly(true);
    MethodMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MethodMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(8);
    MethodMemo->setFont(mono);
    lay->addWidget(MethodMemo, 3, 0, 1, 3);
    lay->setRowStretch(1, 3);
    lay->setRowStretch(3, 2);
    ClassStatusBar = new TSStatusBar({90, 110, 170, 10},
                                     {QStringLiteral("Units:"), QStringLiteral("Classes:"),
                                      QStringLiteral("Member Functions:"), QStringLiteral("Ready.")},
                                     p);
    ClassStatusBar->setObjectName(QStringLiteral("ClassStatusBar"));
    ClassesOpMeter = new QWidget(ClassStatusBar);
    ClassesOpMeter->setObjectName(QStringLiteral("ClassesOpMeter"));
    lay->addWidget(ClassStatusBar, 4, 0, 1, 3);
}

void TPackageForm::ShowNamesBtnClick()
{
    if (!PackageModule || PackageModule->Handle == 0)
        return;
    ListingPending = false;
}

void TPackageForm::ClassUnitListBoxClick() {}
void TPackageForm::ClassDefListBoxClick() {}
void TPackageForm::ClassMemberListBoxClick() {}

} // namespace quillon::gui
