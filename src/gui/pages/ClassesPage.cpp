// The Classes page: the unit, class and member lists and the member details.

#include "gui/pages/ClassesPage.h"

#include "classes/ClassDeclaration.h"
#include "classes/PackageClasses.h"
#include "gui/Guarded.h"
#include "gui/PackageSession.h"
#include "gui/PanelStatusBar.h"
#include "gui/ProgressMeter.h"
#include "gui/SortedListBox.h"
#include "gui/pages/PageWidgets.h"
#include "package/ExportListingText.h"
#include "package/ExportText.h"
#include "package/LoadedPackage.h"
#include "util/AsciiText.h"
#include "util/PathText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace quillon::gui {

// Builds the widgets and then the signal wiring. Each list drives the next: a unit fills the
// classes, a class fills the members and adds its declaration to the memo, and a member adds its
// details there. The lists stay empty until fill() runs. The search starts with the given prefix
// and no extra folders.
ClassesPage::ClassesPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_search{{}, prefix}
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
    auto* infoLabel = new QLabel(QStringLiteral("Function Info:"), p);
    lay->addWidget(infoLabel, 2, 0, 1, 2);
    // The selected class as its unit declares it, on the Units page; as
    // high as the label's row, so that the lists and memo keep their room.
    ShowDeclarationBtn = pushButton(p, "ShowDeclarationBtn", QStringLiteral("Show Declaration"));
    ShowDeclarationBtn->setToolTip(
        QStringLiteral("Shows the selected class's declaration from its compiled unit on the Units page "
                       "(also: double-click the class)."));
    // A flat button in the label's row, underlined as a link so that it
    // reads as something to click.
    ShowDeclarationBtn->setFlat(true);
    QFont link = ShowDeclarationBtn->font();
    link.setUnderline(true);
    ShowDeclarationBtn->setFont(link);
    ShowDeclarationBtn->setCursor(Qt::PointingHandCursor);
    ShowDeclarationBtn->setFixedHeight(infoLabel->fontMetrics().height());
    // Nothing is selected yet; the itemSelectionChanged connection below switches the button on
    // once a class row is selected.
    ShowDeclarationBtn->setEnabled(false);
    lay->addWidget(ShowDeclarationBtn, 2, 2, Qt::AlignRight);
    MethodMemo = named(new QPlainTextEdit(p), "MethodMemo");
    MethodMemo->setReadOnly(true);
    MethodMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MethodMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont mono(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt look for another fixed-pitch font, so
    // that columns still line up.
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
    onSignal(this, m_dialogs, ShowDeclarationBtn, &QPushButton::clicked, [this] { showDeclaration(); });
    onSignal(this, m_dialogs, ClassDefListBox, &QListWidget::itemDoubleClicked, [this] { showDeclaration(); });
    connect(ClassDefListBox, &QListWidget::itemSelectionChanged, this,
            [this] { ShowDeclarationBtn->setEnabled(ClassDefListBox->selectedRow() >= 0); });

    // The lists and the class data point into the package: they go before
    // it does. The package a load leaves (whole or partial) is the one
    // whose classes are read.
    connect(&m_session, &PackageSession::cleared, this, &ClassesPage::reset);
    connect(&m_session, &PackageSession::loaded, this, [this] { setPackage(m_session.package()); });
    connect(&m_session, &PackageSession::loadFailed, this, [this] { setPackage(m_session.package()); });
}

void ClassesPage::pageShown()
{
    // A pending listing without a package has nothing to list, so both are checked before the pass
    // is asked for.
    if (m_session.listingPending() && m_session.package())
        emit listingRequested();
}

struct ClassesPage::ClassData {
    ClassData(const LoadedPackage& package, const DependencySearch& search)
        : locator(PackageLocator::forPackage(package, search)), classes(package, locator.finder())
    {}
    // The order of these two members matters: classes is built with locator's finder, so locator
    // must be constructed first and, as members die in reverse order, destroyed last.
    PackageLocator locator;
    PackageClasses classes; // finds through locator
};

// Defined here, where ClassData is a complete type, because the unique_ptr in the header sees just
// its forward declaration and could not delete it there.
ClassesPage::~ClassesPage() = default;

namespace {

// Refills a sorted list box from a listing, which already comes in the
// box's order; each item keeps the bytes it came from.
void fillNames(SortedListBox* box, const NameListing& listing)
{
    // Blocked so that clearing and refilling cannot start a selection handler while the list is
    // half built.
    const QSignalBlocker block(box);
    box->clear();
    for (const NameItem& item : listing.items)
        box->add(item.text, QByteArray(item.name.data(), static_cast<qsizetype>(item.name.size())));
}

// The member panel while no class is chosen.
const QString kNoMembersPanel = QStringLiteral("Member Functions: -");

// Returns the name as the package spells it, not the text on screen, which went through an
// encoding and need not convert back. The length is passed on, so a zero byte does not cut the
// name.
std::string bytesOf(SortedListBox* box, int row)
{
    const QByteArray b = box->dataAt(row).toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

} // namespace

void ClassesPage::setPackage(std::shared_ptr<const LoadedPackage> package)
{
    // The class data was built from the old package, so it goes before the pointer that may be the
    // last to keep that package alive. The lists are left as they are.
    m_classData.reset();
    m_package = std::move(package);
}

void ClassesPage::setSearch(DependencySearch search)
{
    const auto folderOf = [](const DependencySearch& s) { return s.prefix ? s.prefix->folder() : std::string(); };
    // Prefixes are compared by presence as well as by folder, because folderOf gives an empty
    // string for a missing one. An equal search returns early and keeps the packages already read.
    if (search.extraFolders == m_search.extraFolders && search.prefix.has_value() == m_search.prefix.has_value() &&
        folderOf(search) == folderOf(m_search))
        return;
    m_classData.reset();
    m_search = std::move(search);
}

void ClassesPage::setExtraFolders(const std::vector<std::string>& folders)
{
    // Starts from a copy of the current search, so the prefix is kept, and goes through
    // setSearch() so that an unchanged folder list discards nothing.
    DependencySearch search = m_search;
    search.extraFolders = folders;
    setSearch(std::move(search));
}

// Builds the class data on first use, with the search set at that time, and then hands out the
// same object until a reset drops it. Returns null without a package or an export directory, so
// callers must check. The pointer must not be kept across setPackage(), setSearch(), clearLists()
// or reset().
ClassesPage::ClassData* ClassesPage::classData()
{
    if (!m_package || !m_package->hasExportDirectory())
        return nullptr;
    if (!m_classData)
        m_classData = std::make_unique<ClassData>(*m_package, m_search);
    return m_classData.get();
}

void ClassesPage::reset()
{
    MethodMemo->clear();
    // The index goes before the lists are cleared: should clearing raise a selection signal, the
    // unit and class handlers find no index and return. The class data likewise goes before its
    // package.
    m_index.reset();
    m_classData.reset();
    m_package.reset();
    ClassUnitListBox->clear();
    ClassDefListBox->clear();
    ClassMemberListBox->clear();
}

// Unlike reset(), this keeps the memo and the package, so the class data can be built again from
// the same package when it is next needed.
void ClassesPage::clearLists()
{
    m_index.reset();
    m_classData.reset();
    for (SortedListBox* box : {ClassDefListBox, ClassMemberListBox, ClassUnitListBox}) {
        const QSignalBlocker block(box);
        box->clear();
    }
}

// Fills the unit list and builds the index that the class and member listings read. It does not
// empty the class and member lists, so clearLists() has to come first.
void ClassesPage::fill(const ExportNameTable& names, const std::vector<ContainedUnit>& units, NameEncoding encoding,
                       bool mangledNames)
{
    // The units are handed to the index only for mangled names; otherwise it gets an empty list.
    // The unit list below is filled from units in both cases.
    m_index = std::make_unique<ExportNameIndex>(names, mangledNames ? units : std::vector<ContainedUnit>{}, encoding);
    const NameListing pure = listPureUnits(units, encoding);
    fillNames(ClassUnitListBox, pure);
    ClassStatusBar->setPanelText(0, pure.panelText);
    ClassStatusBar->setPanelText(1, QStringLiteral("Classes: -"));
    ClassStatusBar->setPanelText(2, kNoMembersPanel);
}

void ClassesPage::showUnitClasses()
{
    const int row = ClassUnitListBox->selectedRow();
    // A selection can arrive before fill() has built the index or after a reset has dropped it;
    // there is nothing to list then.
    if (ClassUnitListBox->count() < 1 || row < 0 || !m_index)
        return;
    {
        // Both dependent lists are emptied first, since members of a class from the previous unit
        // would no longer match the selection. Blocking keeps this from starting their handlers.
        const QSignalBlocker b1(ClassDefListBox), b2(ClassMemberListBox);
        ClassDefListBox->clear();
        ClassMemberListBox->clear();
    }
    const std::string unit = bytesOf(ClassUnitListBox, row);
    const NameListing classes = m_index->listClasses(unit, ClassesOpMeter);
    fillNames(ClassDefListBox, classes);
    ClassStatusBar->setPanelText(1, classes.panelText);
    // Must follow fillNames(), because it compares against the rows already in the list, and the
    // panel text above, because it replaces that count when classes are added from VMTs.
    addVmtClasses(unit);
    ClassStatusBar->setPanelText(2, kNoMembersPanel);
}

void ClassesPage::showClassMembers()
{
    const int row = ClassDefListBox->selectedRow();
    const int unitRow = ClassUnitListBox->selectedRow();
    // A class is looked up by unit and name together, so a row must be selected in both lists.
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
        // Each row carries its MemberInfo, from which showMember() later writes the details
        // without another search.
        for (const MemberItem& m : members.items)
            ClassMemberListBox->add(m.text, QVariant::fromValue(m.info));
    }
    ClassStatusBar->setPanelText(2, members.panelText);
    showClassDeclaration(bytesOf(ClassUnitListBox, unitRow), bytesOf(ClassDefListBox, row));
}

namespace {

// A class of the list as the VMT exports name it: a nested class
// ("TVirtualInterface.TImplInfo") has its outer classes in the unit part.
std::pair<std::string, std::string> vmtNameOf(const std::string& unit, const std::string& cls)
{
    // Splits at the last dot. For unit "Rtti", "TVirtualInterface.TImplInfo" gives
    // "Rtti.TVirtualInterface" and "TImplInfo"; a name without a dot keeps the unit unchanged.
    const size_t dot = cls.rfind('.');
    if (dot == std::string::npos)
        return {unit, cls};
    return {unit + "." + cls.substr(0, dot), cls.substr(dot + 1)};
}

} // namespace

// Adds classes that have a VMT but were not found through the export names. Without class data, or
// when no VMT of the package reads, the list and its count stay as they were.
void ClassesPage::addVmtClasses(const std::string& unit)
{
    ClassData* classes = classData();
    if (!classes || classes->classes.reader().format().selfPtrDistance == 0)
        return;
    std::vector<std::string> listed;
    listed.reserve(static_cast<size_t>(ClassDefListBox->count()));
    // The names are collected from the rows' bytes, so the comparison below does not depend on how
    // the text is displayed.
    for (int i = 0; i < ClassDefListBox->count(); ++i)
        listed.push_back(bytesOf(ClassDefListBox, i));
    const NameEncoding encoding = m_package->nameEncoding();
    const QSignalBlocker block(ClassDefListBox);
    for (const ClassRef& c : classes->classes.reader().classes()) {
        // Units match without regard to ASCII case. A nested class has its outer classes in the
        // unit part, so it does not match the plain unit name and is passed over here.
        if (!sameAsciiIgnoringCase(c.unit, unit))
            continue;
        bool known = false;
        for (const std::string& name : listed)
            known = known || vmtNameOf(unit, name).second == c.name;
        // Only a VMT that reads is taken for a class.
        if (known || !classes->classes.reader().read(c))
            continue;
        // Remembered too, so that a second entry of the same name is not added again.
        listed.push_back(c.name);
        ClassDefListBox->add(nameBytesText(c.name, encoding),
                             QByteArray(c.name.data(), static_cast<qsizetype>(c.name.size())));
    }
    ClassStatusBar->setPanelText(1, classCountText(static_cast<size_t>(ClassDefListBox->count())));
}

void ClassesPage::showClassDeclaration(const std::string& unit, const std::string& cls)
{
    ClassData* classes = classData();
    // A package none of whose VMTs reads has nothing to show.
    if (!classes || classes->classes.reader().format().selfPtrDistance == 0)
        return;
    const auto [vmtUnit, vmtName] = vmtNameOf(unit, cls);
    // A listed class need not have a VMT export; without one the memo gets no declaration.
    const ClassRef* ref = classes->classes.reader().find(vmtUnit, vmtName);
    if (!ref)
        return;
    const Result<ClassAnatomy> anatomy = classes->classes.reader().read(*ref);
    QStringList lines{QString()}; // a block starts with an empty line
    if (anatomy) {
        const AncestorChain chain = classes->classes.family().ancestorsOf(*anatomy);
        for (const std::string& line :
             classDeclarationLines(*anatomy, chain, std::string(extractFileName(m_package->fullPath()))))
            lines << QString::fromStdString(line);
    } else {
        // A VMT that was found but does not read is reported in braces, as a Pascal comment, with
        // the class name and the reason.
        lines << QString::fromStdString("{ " + oneLineName(ref->name) + ": " + anatomy.failure().what + " }");
    }
    appendMemoBlock(lines.join(QLatin1Char('\n')));
}

void ClassesPage::appendMemoBlock(const QString& block)
{
    // Lines are added as a memo adds them: an empty memo's first line is
    // the block's leading empty line, later blocks follow the last line.
    QString text = block;
    // A text document has at least one block even when empty, so one block that is empty means
    // nothing was written yet. The block "\nA" then gives an empty line and A; a following "\nB"
    // becomes "\n\nB" and gives another empty line and B.
    const bool empty = MethodMemo->document()->blockCount() == 1 && MethodMemo->document()->isEmpty();
    if (!empty)
        text.prepend(QLatin1Char('\n'));
    // A separate cursor at the end keeps the insertion away from the user's own position or
    // selection. The memo's read-only state stops typing, not edits made through a cursor.
    QTextCursor cursor(MethodMemo->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    MethodMemo->setTextCursor(cursor);
    MethodMemo->ensureCursorVisible();
}

void ClassesPage::showDeclaration()
{
    const int row = ClassDefListBox->selectedRow();
    const int unitRow = ClassUnitListBox->selectedRow();
    if (row < 0 || unitRow < 0)
        return;
    // The names leave the page as text, decoded with the package's own encoding, or as Ansi when
    // no package is set.
    const NameEncoding encoding = m_package ? m_package->nameEncoding() : NameEncoding::Ansi;
    emit declarationRequested(nameBytesText(bytesOf(ClassUnitListBox, unitRow), encoding),
                              nameBytesText(bytesOf(ClassDefListBox, row), encoding));
}

void ClassesPage::showMember()
{
    const int row = ClassMemberListBox->selectedRow();
    if (ClassMemberListBox->count() < 1 || row < 0)
        return;
    const QVariant entryData = ClassMemberListBox->dataAt(row);
    // A row without a MemberInfo has no details to show and is passed over.
    if (!entryData.canConvert<MemberInfo>())
        return;
    appendMemoBlock(memberDetailLines(entryData.value<MemberInfo>()).join(QLatin1Char('\n')));
}

} // namespace quillon::gui
