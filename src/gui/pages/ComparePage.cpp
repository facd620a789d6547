// The Compare page: the file box of the other build, the roles, the summary
// and the three export lists.

#include "gui/pages/ComparePage.h"

#include "gui/Dialogs.h"
#include "gui/PackageSession.h"
#include "gui/pages/PageWidgets.h"
#include "util/AsciiText.h"
#include "util/Error.h"
#include "util/FileNameText.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::gui {

namespace {

// The summary line while there is nothing to compare.
const QString kLoadFirst = QStringLiteral("Load a package, then choose another build of it to compare.");
// Shown after a successful load, and when a comparison is asked for while the file box is empty.
const QString kChooseOther = QStringLiteral("Choose another build of the package to compare.");

// Builds one of the three export lists. They share the column numbers, but the headings differ:
// the changed list uses the two columns for the old and the new export instead of name and
// declaration.
QTreeWidget* exportList(QWidget* parent, const char* objectName, const QString& first, const QString& second)
{
    auto* list = named(new QTreeWidget(parent), objectName);
    list->setColumnCount(ComparePage::ColumnCount);
    list->setHeaderLabels({first, second});
    list->setRootIsDecorated(false);
    // Spares Qt measuring each row, which counts with long export lists; it requires that all rows
    // have the same height.
    list->setUniformRowHeights(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long names keep their start and end. In the removed and added lists the full text is in the
    // cells' tips.
    list->setTextElideMode(Qt::ElideMiddle);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(ComparePage::NameColumn, 260);
    list->setMinimumHeight(40);
    return list;
}

// A row of the removed or added list: the name and its declaration; the
// loaded package's name in LoadedNameRole when the export is its own.
void addExportRow(QTreeWidget* list, const ComparedExport& e, bool loadedOwns)
{
    // Constructed with the list as parent, the item is appended to it and owned by it; the list's
    // clear() deletes it.
    auto* item = new QTreeWidgetItem(list, {utf8(e.name), utf8(e.declaration)});
    item->setToolTip(ComparePage::NameColumn, item->text(ComparePage::NameColumn));
    item->setToolTip(ComparePage::DeclarationColumn, item->text(ComparePage::DeclarationColumn));
    // Without this role showExport() finds an empty name and does nothing, as it should for an
    // export the loaded package does not have.
    if (loadedOwns)
        item->setData(ComparePage::NameColumn, ComparePage::LoadedNameRole, item->text(ComparePage::NameColumn));
}

// An export as one cell: its declaration, or its name when it has none.
QString shownExport(const ComparedExport& e)
{
    return utf8(e.declaration.empty() ? e.name : e.declaration);
}

// The details the summary line's tip lists: facts, required packages and
// units that changed.
QString detailText(const PackageComparison& c)
{
    // One line is written per difference. When nothing differs the text is empty, and an empty tip
    // is not shown.
    QStringList lines;
    for (const FactChange& f : c.facts)
        lines << utf8(f.fact) + QStringLiteral(": ") + utf8(f.oldValue) + QStringLiteral(" -> ") + utf8(f.newValue);
    const auto list = [&](const char* title, const std::vector<std::string>& names) {
        // An empty group gets no line at all, rather than a title with nothing behind it.
        if (names.empty())
            return;
        QStringList shown;
        for (const std::string& n : names)
            shown << utf8(n);
        lines << QString::fromLatin1(title) + shown.join(QStringLiteral(", "));
    };
    list("Required packages added: ", c.requiredAdded);
    list("Required packages removed: ", c.requiredRemoved);
    list("Units added: ", c.unitsAdded);
    list("Units removed: ", c.unitsRemoved);
    for (const UnitFlagChange& u : c.unitFlagsChanged)
        lines << QStringLiteral("Unit flags of ") + utf8(u.unit) + QStringLiteral(": $") +
                     QString::fromStdString(hexText(u.oldFlags, 2)) + QStringLiteral(" -> $") +
                     QString::fromStdString(hexText(u.newFlags, 2));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

ComparePage::ComparePage(PackageSession& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs)
{
    QWidget* p = this;
    QVBoxLayout* lay = pageColumn(p, "CompareTabSheet", {4, 4, 4, 4}, 2);

    auto* files = new QGridLayout;
    files->setHorizontalSpacing(4);
    files->setVerticalSpacing(2);
    LoadedRoleLabel = named(new QLabel(p), "LoadedRoleLabel");
    LoadedFileLabel = named(new QLabel(QStringLiteral("No package loaded."), p), "LoadedFileLabel");
    LoadedFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OtherRoleLabel = named(new QLabel(p), "OtherRoleLabel");
    OtherFileEdit = named(new QLineEdit(p), "OtherFileEdit");
    OtherFileEdit->setPlaceholderText(QStringLiteral("Another build of the package"));
    OtherFileBtn = pushButton(p, "OtherFileBtn", QStringLiteral("..."));
    OtherFileBtn->setMaximumWidth(OtherFileBtn->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    CompareBtn = pushButton(p, "CompareBtn", QStringLiteral("Compare"));
    SwapBtn = pushButton(p, "SwapBtn", QStringLiteral("Swap Roles"));
    SwapBtn->setToolTip(QStringLiteral("Makes the loaded package the new build, or the old one again."));
    files->addWidget(LoadedRoleLabel, 0, 0);
    files->addWidget(LoadedFileLabel, 0, 1, 1, 4);
    files->addWidget(OtherRoleLabel, 1, 0);
    files->addWidget(OtherFileEdit, 1, 1);
    files->addWidget(OtherFileBtn, 1, 2);
    files->addWidget(CompareBtn, 1, 3);
    files->addWidget(SwapBtn, 1, 4);
    files->setColumnStretch(1, 1);
    lay->addLayout(files);

    SummaryLabel = named(new QLabel(p), "SummaryLabel");
    SummaryLabel->setWordWrap(true);
    SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(SummaryLabel);

    RemovedLabel = named(new QLabel(p), "RemovedLabel");
    RemovedList = exportList(p, "RemovedList", QStringLiteral("Name"), QStringLiteral("Declaration"));
    AddedLabel = named(new QLabel(p), "AddedLabel");
    AddedList = exportList(p, "AddedList", QStringLiteral("Name"), QStringLiteral("Declaration"));
    ChangedLabel = named(new QLabel(p), "ChangedLabel");
    ChangedList = exportList(p, "ChangedList", QStringLiteral("Old"), QStringLiteral("New"));
    ChangedList->setColumnWidth(NameColumn, 320);
    // Each list follows its label, and the equal stretch of 1 shares the remaining height evenly
    // among the three.
    for (auto [label, list] : {std::pair{RemovedLabel, RemovedList}, std::pair{AddedLabel, AddedList},
                               std::pair{ChangedLabel, ChangedList}}) {
        lay->addWidget(label);
        lay->addWidget(list, 1);
    }

    // The role labels, the list labels and the summary were created without text; these two calls
    // give them their first one.
    showRoles();
    clearResult(kLoadFirst);

    onSignal(this, m_dialogs, OtherFileBtn, &QPushButton::clicked, [this] { chooseOtherFile(); });
    onSignal(this, m_dialogs, CompareBtn, &QPushButton::clicked, [this] { compare(); });
    // Return in the file box does the same as the Compare button.
    onSignal(this, m_dialogs, OtherFileEdit, &QLineEdit::returnPressed, [this] { compare(); });
    onSignal(this, m_dialogs, SwapBtn, &QPushButton::clicked, [this] { swapRoles(); });
    for (QTreeWidget* list : {RemovedList, AddedList, ChangedList})
        onSignal(this, m_dialogs, list, &QTreeWidget::itemDoubleClicked, [this, list] { showExport(list); });
    // Another package loaded (or none): what was compared is gone.
    connect(&m_session, &PackageSession::cleared, this, [this] {
        // The loaded file's name is read from the session, so it has to be refreshed with each
        // change of package, besides dropping the result.
        showRoles();
        clearResult(kLoadFirst);
    });
    connect(&m_session, &PackageSession::loaded, this, [this] {
        // The file box keeps its text over a load, so the same other build can be compared again
        // with the Compare button.
        showRoles();
        clearResult(kChooseOther);
    });
    connect(&m_session, &PackageSession::loadFailed, this, [this] {
        showRoles();
        clearResult(QStringLiteral("The loaded package cannot be compared: its load failed."));
    });
}

ComparePage::~ComparePage() = default;

// Writes the captions and the loaded file's name from the current state. With m_loadedIsOld set
// they read "Old (loaded):" and "New:", otherwise "New (loaded):" and "Old:". The comparison is
// not touched, so a caller that changes the roles must renew it itself.
void ComparePage::showRoles()
{
    LoadedRoleLabel->setText(m_loadedIsOld ? QStringLiteral("Old (loaded):") : QStringLiteral("New (loaded):"));
    OtherRoleLabel->setText(m_loadedIsOld ? QStringLiteral("New:") : QStringLiteral("Old:"));
    const auto& package = m_session.package();
    LoadedFileLabel->setText(package ? readableFileName(package->fullPath()) : QStringLiteral("No package loaded."));
}

void ComparePage::clearResult(const QString& summary)
{
    // Dropping the comparison also tells swapRoles() that there is nothing to compute again. The
    // other package and the text of the file box are left alone.
    m_comparison.reset();
    RemovedList->clear();
    AddedList->clear();
    ChangedList->clear();
    // The plain captions replace those with counts that showComparison() wrote.
    RemovedLabel->setText(QStringLiteral("Removed exports:"));
    AddedLabel->setText(QStringLiteral("Added exports:"));
    ChangedLabel->setText(QStringLiteral("Changed exports:"));
    SummaryLabel->setText(summary);
    SummaryLabel->setToolTip(QString());
}

void ComparePage::chooseOtherFile()
{
    FileDialogRequest r;
    r.title = QStringLiteral("Open Another Build");
    r.filter = QStringLiteral("Delphi Package (*.BPL;*.DPL)|*.BPL;*.DPL|All Files (*.*)|*.*");
    r.filterIndex = 1;
    r.mustExist = true;
    r.folderKey = QStringLiteral("CompareOpenDialog");
    const auto chosen = m_dialogs.openFile(window(), r);
    // A cancelled dialog leaves the file box and the result on screen as they were.
    if (!chosen || chosen->isEmpty())
        return;
    // Set before the call, because compare() takes the file name from the box.
    OtherFileEdit->setText(*chosen);
    compare();
}

void ComparePage::swapRoles()
{
    m_loadedIsOld = !m_loadedIsOld;
    showRoles();
    // Both packages are already in memory, so a swap compares them again without reading a file.
    // With no result on screen only the captions change.
    if (m_comparison)
        compareWithOther();
}

// Checks the input, reads the other package and compares. Failures are thrown, and before each
// throw the old result is cleared, so that the page does not show a comparison that no longer
// belongs to the input.
void ComparePage::compare()
{
    const std::shared_ptr<const LoadedPackage> loaded = m_session.package();
    // A package without an export directory is treated as no package, since the comparison shows
    // exports.
    if (!loaded || !loaded->hasExportDirectory()) {
        clearResult(kLoadFirst);
        throw Error(ErrorKind::NotFound, "No package is loaded to compare.");
    }
    const QString text = OtherFileEdit->text().trimmed();
    if (text.isEmpty()) {
        clearResult(kChooseOther);
        throw Error(ErrorKind::InvalidValue, "No other package is given to compare with.");
    }
    // Held in a named variable so that the scope lasts through the reading and the comparison. If
    // the work could not be started, the method returns and the previous result stays.
    const WorkScope work(m_session, PackageSession::Work::Comparison, nullptr);
    if (!work.started())
        return;
    // The earlier build is let go before the next is read. If that read fails, m_other stays empty
    // and compareWithOther() would return at once.
    m_other.reset();
    auto other = LoadedPackage::create(fileNameBytes(text));
    if (!other) {
        clearResult(QStringLiteral("The other package cannot be read."));
        throw Error(std::move(other.failure()));
    }
    m_other = std::move(*other);
    compareWithOther();
}

void ComparePage::compareWithOther()
{
    // The local shared pointer keeps the loaded package alive while the references below are in
    // use.
    const std::shared_ptr<const LoadedPackage> loaded = m_session.package();
    if (!loaded || !m_other)
        return;
    // The roles are settled here: comparePackages() takes the old build first. With m_loadedIsOld
    // false, the file from the box is the old build and the loaded package the new one, so what
    // was listed as removed becomes added.
    const LoadedPackage& oldPackage = m_loadedIsOld ? *loaded : *m_other;
    const LoadedPackage& newPackage = m_loadedIsOld ? *m_other : *loaded;
    m_comparison = comparePackages(oldPackage, newPackage);
    showComparison();
}

void ComparePage::showComparison()
{
    // Requires a comparison; compareWithOther() stores one just before the call.
    const PackageComparison& c = *m_comparison;
    // Cleared here as well, because after a swap of roles the rows of the previous result are
    // still in the lists.
    RemovedList->clear();
    AddedList->clear();
    ChangedList->clear();
    QString summary = utf8(comparisonSummary(c)) + QStringLiteral(". ");
    // Identical builds are tested first, so that they get their own sentence and not the general
    // one about compatibility.
    if (c.identical())
        summary += QStringLiteral("The two builds are the same package.");
    else if (c.keepsOld())
        summary += QStringLiteral("Packages built against the old build load with the new one.");
    else
        summary += QStringLiteral("Packages built against the old build will not load with the new one.");
    SummaryLabel->setText(summary);
    SummaryLabel->setToolTip(detailText(c));

    // Removed exports are the old build's, added ones the new build's.
    for (const ComparedExport& e : c.exportsRemoved)
        addExportRow(RemovedList, e, m_loadedIsOld);
    // If the loaded package is the old build, added exports are not its own: their rows carry no
    // loaded name, while the removed rows above do. After a swap it is the other way round.
    for (const ComparedExport& e : c.exportsAdded)
        addExportRow(AddedList, e, !m_loadedIsOld);
    for (const ChangedExport& e : c.exportsChanged) {
        auto* item = new QTreeWidgetItem(ChangedList, {shownExport(e.oldExport), shownExport(e.newExport)});
        // The cells show declarations where there are any, so the tips give the export names.
        item->setToolTip(NameColumn, utf8(e.oldExport.name));
        item->setToolTip(DeclarationColumn, utf8(e.newExport.name));
        // A changed export exists in both builds, so each row gets a loaded name, taken from the
        // side the loaded package is on.
        item->setData(NameColumn, LoadedNameRole, utf8(m_loadedIsOld ? e.oldExport.name : e.newExport.name));
    }
    RemovedLabel->setText(QStringLiteral("Removed exports (%1):").arg(c.exportsRemoved.size()));
    AddedLabel->setText(QStringLiteral("Added exports (%1):").arg(c.exportsAdded.size()));
    ChangedLabel->setText(QStringLiteral("Changed exports (%1):").arg(c.exportsChanged.size()));
}

void ComparePage::showExport(QTreeWidget* list)
{
    // A double-click makes its row current first, so the current item is the one that was clicked.
    const QTreeWidgetItem* item = list->currentItem();
    if (!item)
        return;
    // A row without the role gives an invalid variant, which converts to an empty string, and no
    // signal is sent.
    const QString name = item->data(NameColumn, LoadedNameRole).toString();
    if (!name.isEmpty())
        emit exportRequested(name);
}

} // namespace quillon::gui
