// The Classes page: the unit, class and member lists and the member details.

#include "gui/pages/ClassesPage.h"

#include "gui/Guarded.h"
#include "gui/PanelStatusBar.h"
#include "gui/ProgressMeter.h"
#include "gui/SortedListBox.h"
#include "gui/pages/PageWidgets.h"
#include "package/ExportText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace quillon::gui {

ClassesPage::ClassesPage(Dialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    QWidget* p = this;
    QGridLayout* lay = pageGrid(p, "ClassesTabSheet", {4, 4, 4, 2}, 4, 1);
    auto list = [p](const char* name) { return named(new SortedListBox(p), name); };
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
    MethodMemo = named(new QPlainTextEdit(p), "MethodMemo");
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
    ClassStatusBar = named(new PanelStatusBar({90, 110, 170, 10},
                                              {QStringLiteral("Units:"), QStringLiteral("Classes:"),
                                               QStringLiteral("Member Functions:"), QStringLiteral("Ready.")},
                                              p),
                           "ClassStatusBar");
    ClassesOpMeter = named(new ProgressMeter(ClassStatusBar), "ClassesOpMeter");
    ClassesOpMeter->setMinimumSize(69, 16);
    // The meter covers the narrow last panel, whose "Ready." never changes.
    ClassStatusBar->embed(3, ClassesOpMeter);
    lay->addWidget(ClassStatusBar, 4, 0, 1, 3);

    // A list box's click event comes with every change of its selection,
    // by mouse or by keyboard, and with a click on the selected entry; the
    // keyboard focus entering a list raises none.
    onSignal(this, m_dialogs, ClassUnitListBox, &ListBox::entryClicked, [this] { showUnitClasses(); });
    onSignal(this, m_dialogs, ClassDefListBox, &ListBox::entryClicked, [this] { showClassMembers(); });
    onSignal(this, m_dialogs, ClassMemberListBox, &ListBox::entryClicked, [this] { showMember(); });
}

ClassesPage::~ClassesPage() = default;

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

void ClassesPage::reset()
{
    MethodMemo->clear();
    m_index.reset();
    ClassUnitListBox->clear();
    ClassDefListBox->clear();
    ClassMemberListBox->clear();
}

void ClassesPage::clearLists()
{
    m_index.reset();
    for (SortedListBox* box : {ClassDefListBox, ClassMemberListBox, ClassUnitListBox}) {
        const QSignalBlocker block(box);
        box->clear();
    }
}

void ClassesPage::fill(const ExportNameTable& names, const std::vector<ContainedUnit>& units, NameEncoding encoding,
                       bool mangledNames)
{
    m_index = std::make_unique<ExportNameIndex>(names, mangledNames ? units : std::vector<ContainedUnit>{}, encoding);
    const NameListing pure = listPureUnits(units, encoding);
    fillNames(ClassUnitListBox, pure);
    ClassStatusBar->setPanelText(0, pure.panelText);
    ClassStatusBar->setPanelText(1, QStringLiteral("Classes: -"));
    ClassStatusBar->setPanelText(2, QStringLiteral("Member Functions: -"));
}

void ClassesPage::showUnitClasses()
{
    const int row = ClassUnitListBox->selectedRow();
    if (ClassUnitListBox->count() < 1 || row < 0 || !m_index)
        return;
    {
        const QSignalBlocker b1(ClassDefListBox), b2(ClassMemberListBox);
        ClassDefListBox->clear();
        ClassMemberListBox->clear();
    }
    const NameListing classes = m_index->listClasses(bytesOf(ClassUnitListBox, row), ClassesOpMeter);
    fillNames(ClassDefListBox, classes);
    ClassStatusBar->setPanelText(1, classes.panelText);
    ClassStatusBar->setPanelText(2, QStringLiteral("Member Functions: -"));
}

void ClassesPage::showClassMembers()
{
    const int row = ClassDefListBox->selectedRow();
    const int unitRow = ClassUnitListBox->selectedRow();
    if (ClassDefListBox->count() < 1 || row < 0 || unitRow < 0 || !m_index)
        return;
    {
        const QSignalBlocker block(ClassMemberListBox);
        ClassMemberListBox->clear();
    }
    const MemberListing members =
        m_index->listMembers(bytesOf(ClassUnitListBox, unitRow), bytesOf(ClassDefListBox, row), ClassesOpMeter);
    {
        const QSignalBlocker block(ClassMemberListBox);
        for (const MemberItem& m : members.items)
            ClassMemberListBox->add(m.text, QVariant::fromValue(m.info));
    }
    ClassStatusBar->setPanelText(2, members.panelText);
}

void ClassesPage::showMember()
{
    const int row = ClassMemberListBox->selectedRow();
    if (ClassMemberListBox->count() < 1 || row < 0)
        return;
    const QVariant entryData = ClassMemberListBox->dataAt(row);
    if (!entryData.canConvert<MemberInfo>())
        return;
    // Lines are added as a memo adds them: an empty memo's first line is
    // the block's leading empty line, later blocks follow the last line.
    QString text = memberDetailLines(entryData.value<MemberInfo>()).join(QLatin1Char('\n'));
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
