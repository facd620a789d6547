// The Export and Classes pages: the listing pass that fills the export list
// and the unit list, and the Classes page's three handlers.

#include "gui/ExportListModel.h"
#include "gui/SortedListBox.h"
#include "gui/TMeterForm.h"
#include "gui/TNeatoMeter.h"
#include "gui/TPackageForm.h"
#include "gui/TSStatusBar.h"
#include "package/ExportNames.h"
#include "package/ExportText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon::gui {

// What this page keeps between its handlers: the export list's model and
// the name index of the loaded package, built by the listing pass and
// dropped at every reset, before the module is closed.
struct ExportPageState {
    ExportListModel* model = nullptr;
    std::unique_ptr<ModuleExportNames> names;
    std::unique_ptr<ExportNameIndex> index;
};

template <>
void PageStateDeleter<ExportPageState>::operator()(ExportPageState* p) const
{
    delete p;
}

void TPackageForm::buildExportPage()
{
    m_exportState.reset(new ExportPageState);
    QWidget* p = ExportTabSheet;
    auto* lay = new QVBoxLayout(p);
    lay->setContentsMargins(4, 4, 4, 2);
    lay->setSpacing(2);
    lay->addWidget(new QLabel(QStringLiteral("Exported Functions:"), p));
    ExpFuncView = new QTableView(p);
    ExpFuncView->setObjectName(QStringLiteral("ExpFuncView"));
    ExpFuncView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ExpFuncView->setSelectionMode(QAbstractItemView::SingleSelection);
    ExpFuncView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ExpFuncView->setShowGrid(true);
    ExpFuncView->setWordWrap(false);
    ExpFuncView->verticalHeader()->hide();
    ExpFuncView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ExpFuncView->verticalHeader()->setDefaultSectionSize(ExpFuncView->fontMetrics().height() + 3);
    ExpFuncView->horizontalHeader()->setHighlightSections(false);
    ExpFuncView->horizontalHeader()->setStretchLastSection(true);
    ExpFuncView->horizontalHeader()->setSectionsClickable(true);
    auto* model = new ExportListModel(ExpFuncView);
    m_exportState->model = model;
    ExpFuncView->setModel(model);
    // "Addr" and "Ord" get their nominal widths, widened where this
    // system's font needs more for an address or a five-digit ordinal.
    // "Name" takes the rest of the view: it stretches, and its own width is
    // only what its heading needs, so the columns never run past the view
    // (the nominal 337 would, by a few pixels, once the others are widened).
    const QFontMetrics fm = ExpFuncView->fontMetrics();
    const int needs[] = {fm.horizontalAdvance(QStringLiteral("$DDDDDDDD")) + 12,
                         fm.horizontalAdvance(QStringLiteral("99999")) + 12};
    for (int c : {ExportListModel::AddrColumn, ExportListModel::OrdColumn})
        ExpFuncView->setColumnWidth(c, std::max(ExportListModel::columnWidth(c), needs[c]));
    const QFontMetrics headerFm = ExpFuncView->horizontalHeader()->fontMetrics();
    ExpFuncView->setColumnWidth(ExportListModel::NameColumn, headerFm.horizontalAdvance(QStringLiteral("Name")) + 24);
    // Ascending at every click: the view's own sorting stays off.
    connect(ExpFuncView->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { guarded([&] { m_exportState->model->sortByColumn(column); }); });
    lay->addWidget(ExpFuncView, 1);
    ExpFuncStatusBar = new TSStatusBar({135, 135, 120},
                                       {QStringLiteral("BaseAddress:"), QStringLiteral("ImageBase:"),
                                        QStringLiteral("Exported Functions:")},
                                       p);
    ExpFuncStatusBar->setObjectName(QStringLiteral("ExpFuncStatusBar"));
    lay->addWidget(ExpFuncStatusBar);
}

void TPackageForm::clearExportList()
{
    // The rows and the index point into the module: they go before it closes.
    m_exportState->model->clear();
    m_exportState->index.reset();
    m_exportState->names.reset();
}

void TPackageForm::buildClassesPage()
{
    QWidget* p = ClassesTabSheet;
    auto* lay = new QGridLayout(p);
    lay->setContentsMargins(4, 4, 4, 2);
    lay->setHorizontalSpacing(4);
    lay->setVerticalSpacing(1);
    auto list = [p](const char* name) {
        auto* l = new SortedListBox(p);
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
    mono.setPixelSize(11);
    MethodMemo->setFont(mono);
    lay->addWidget(MethodMemo, 3, 0, 1, 3);
    lay->setRowStretch(1, 3);
    lay->setRowStretch(3, 2);
    ClassStatusBar = new TSStatusBar({90, 110, 170, 10},
                                     {QStringLiteral("Units:"), QStringLiteral("Classes:"),
                                      QStringLiteral("Member Functions:"), QStringLiteral("Ready.")},
                                     p);
    ClassStatusBar->setObjectName(QStringLiteral("ClassStatusBar"));
    ClassesOpMeter = new TNeatoMeter(ClassStatusBar);
    ClassesOpMeter->setObjectName(QStringLiteral("ClassesOpMeter"));
    ClassesOpMeter->setMinimumSize(69, 16);
    // The meter covers the narrow last panel, whose "Ready." never changes.
    ClassStatusBar->embed(3, ClassesOpMeter);
    lay->addWidget(ClassStatusBar, 4, 0, 1, 3);

    // A list box's click event comes with every change of its selection,
    // by mouse or by keyboard, and with a click on the selected entry; the
    // keyboard focus entering a list raises none.
    connect(ClassUnitListBox, &ListBox::entryClicked, this, [this] { guarded([this] { ClassUnitListBoxClick(); }); });
    connect(ClassDefListBox, &ListBox::entryClicked, this, [this] { guarded([this] { ClassDefListBoxClick(); }); });
    connect(ClassMemberListBox, &ListBox::entryClicked, this,
            [this] { guarded([this] { ClassMemberListBoxClick(); }); });
}

namespace {

// Refills a sorted list box from a listing, which already comes in the
// box's order; each item keeps the bytes it came from.
void fillNames(SortedListBox* box, const NameListing& listing)
{
    const QSignalBlocker block(box);
    box->clear();
    for (const NameItem& item : listing.items)
        box->add(item.text, QByteArray(item.name.data(), static_cast<qsizetype>(item.name.size())));
}

std::string bytesOf(SortedListBox* box, int row)
{
    const QByteArray b = box->dataAt(row).toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

void TPackageForm::ShowNamesBtnClick()
{
    if (!PackageModule || PackageModule->Handle == 0)
        return;
    ListingPending = false;
    MeterForm->show();
    QApplication::processEvents();

    for (SortedListBox* box : {ClassDefListBox, ClassMemberListBox, ClassUnitListBox}) {
        const QSignalBlocker block(box);
        box->clear();
    }
    ExpFuncStatusBar->setPanelText(0, QStringLiteral("BaseAddress :") + hex8(PackageModule->BaseAddress));
    ExpFuncStatusBar->setPanelText(1, QStringLiteral("ImageBase :") + hex8(PackageModule->ImageBase));

    ExportPageState& st = *m_exportState;
    st.index.reset();
    st.names = std::make_unique<ModuleExportNames>(*PackageModule);
    ExpFuncStatusBar->setPanelText(2, FillExportList(*st.model, *st.names, MeterForm->ExpFuncMeter));
    // One walk of the names now makes every later class and member listing fast.
    st.index = std::make_unique<ExportNameIndex>(*st.names);

    std::vector<ContainedUnit> units;
    units.reserve(static_cast<size_t>(ContainListBox->count()));
    for (int i = 0; i < ContainListBox->count(); ++i) {
        const QListWidgetItem* item = ContainListBox->item(i);
        const QByteArray bytes = item->data(Qt::UserRole + 1).toByteArray();
        units.push_back({std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                         static_cast<UnitFlagSet>(item->data(Qt::UserRole).toInt())});
    }
    const NameListing pure = FillPureUnits(units);
    fillNames(ClassUnitListBox, pure);
    ClassStatusBar->setPanelText(0, pure.panelText);
    ClassStatusBar->setPanelText(1, QStringLiteral("Classes: -"));
    ClassStatusBar->setPanelText(2, QStringLiteral("Member Functions: -"));
    MeterForm->close();
}

void TPackageForm::ClassUnitListBoxClick()
{
    const int row = ClassUnitListBox->selectedRow();
    if (ClassUnitListBox->count() < 1 || row < 0 || !m_exportState->index)
        return;
    {
        const QSignalBlocker b1(ClassDefListBox), b2(ClassMemberListBox);
        ClassDefListBox->clear();
        ClassMemberListBox->clear();
    }
    const NameListing classes = m_exportState->index->FillClasses(bytesOf(ClassUnitListBox, row), ClassesOpMeter);
    fillNames(ClassDefListBox, classes);
    ClassStatusBar->setPanelText(1, classes.panelText);
    ClassStatusBar->setPanelText(2, QStringLiteral("Member Functions: -"));
}

void TPackageForm::ClassDefListBoxClick()
{
    const int row = ClassDefListBox->selectedRow();
    const int unitRow = ClassUnitListBox->selectedRow();
    if (ClassDefListBox->count() < 1 || row < 0 || unitRow < 0 || !m_exportState->index)
        return;
    {
        const QSignalBlocker block(ClassMemberListBox);
        ClassMemberListBox->clear();
    }
    const MemberListing members = m_exportState->index->FillMemberFunctions(
        bytesOf(ClassUnitListBox, unitRow), bytesOf(ClassDefListBox, row), ClassesOpMeter);
    {
        const QSignalBlocker block(ClassMemberListBox);
        for (const MemberItem& m : members.items)
            ClassMemberListBox->add(m.text, QVariant::fromValue(m.info));
    }
    ClassStatusBar->setPanelText(2, members.panelText);
}

void TPackageForm::ClassMemberListBoxClick()
{
    const int row = ClassMemberListBox->selectedRow();
    if (ClassMemberListBox->count() < 1 || row < 0)
        return;
    const QVariant entryData = ClassMemberListBox->dataAt(row);
    if (!entryData.canConvert<TPackageMethodInfo>())
        return;
    // Lines are added as a memo adds them: an empty memo's first line is
    // the block's leading empty line, later blocks follow the last line.
    QString text = memberDetailLines(entryData.value<TPackageMethodInfo>()).join(QLatin1Char('\n'));
    const bool empty = MethodMemo->document()->blockCount() == 1 && MethodMemo->document()->isEmpty();
    if (!empty)
        text.prepend(QLatin1Char('\n'));
    QTextCursor cursor(MethodMemo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    MethodMemo->setTextCursor(cursor);
    MethodMemo->ensureCursorVisible();
}

} // namespace quillon::gui
