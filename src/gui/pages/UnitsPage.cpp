// The Units page: the file box, the list of units and the selected unit's
// interface with its filter and "Save as .pas...".

#include "gui/pages/UnitsPage.h"

#include "deps/CompiledPackageSearch.h"
#include "dpk/PackageUnitImages.h"
#include "gui/Dialogs.h"
#include "gui/FileNameLookup.h"
#include "gui/PackageSession.h"
#include "gui/PanelStatusBar.h"
#include "gui/PascalHighlighter.h"
#include "gui/models/UnitListModel.h"
#include "gui/pages/PageWidgets.h"
#include "units/DcuImage.h"
#include "units/DcuReader.h"
#include "util/Codepage.h"
#include "util/Error.h"
#include "util/FileNameText.h"
#include "util/PathText.h"
#include "util/SafeFile.h"

#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>

namespace quillon::gui {

// The file the page has open: a compiled package with its unit table, or
// one compiled unit.
struct UnitsPage::OpenFile {
    // openFile fills one of the two before the object becomes m_open, and bytes() relies on that:
    // without a package it reads through unit. The view it returns must not be used after m_open
    // is reset or replaced.
    std::optional<PackageUnitImages> package;
    std::unique_ptr<WholeFile> unit;
    ByteView bytes() const { return package ? package->bytes() : ByteView(unit->data(), unit->size()); }
};

struct UnitsPage::ReadUnit {
    // Also set for a unit that reads in part; complete is then false and the fault is in the
    // unit's own problem. failure counts only while this is empty.
    std::optional<DcuUnit> unit;
    Failure failure; // when it is not read at all
};

namespace {

// How long one step of the idle pass reads before it lets events through.
constexpr int kStateSliceMs = 10;
// A unit of more declarations than this is filtered after a pause in the
// typing of that long.
constexpr size_t kLargeUnit = 2000;
constexpr int kFilterPauseMs = 250;

// Goes by the extension alone. A name with another extension or none is opened as a compiled
// package.
bool isUnitFile(const QString& fileName)
{
    return fileName.endsWith(QStringLiteral(".dcu"), Qt::CaseInsensitive);
}

// A row of the list from a unit's magic: its compiler and platform, or why
// the magic names none.
UnitListRow identifiedRow(QString name, uint64_t offset, ByteView file)
{
    // Looks at the magic only and leaves the declarations to readRow. When the magic is known, the
    // state stays as UnitListRow sets it up, and the two failures set NotRead.
    UnitListRow row;
    row.name = std::move(name);
    row.offset = offset;
    const Result<ByteView> image = dcuImageAt(file, offset);
    if (!image) {
        row.state = UnitListRow::State::NotRead;
        row.problem = QString::fromStdString(image.error());
        return row;
    }
    // An image too short for the four bytes passes 0 on, so that identifyDcu's answer decides what
    // the row says.
    const auto magic = image->read<uint32_t>(0);
    const Result<DcuIdentity> identity = identifyDcu(magic ? *magic : 0);
    // compiler stays empty on this path. showSelectedUnit tells by that a unit whose magic was not
    // recognized from one that failed later.
    if (!identity) {
        row.state = UnitListRow::State::NotRead;
        row.problem = QString::fromStdString(identity.error());
        return row;
    }
    row.compiler = QString::fromStdString(dcuCompilerName(identity->format));
    row.platform = QString::fromStdString(dcuPlatformName(identity->platform));
    return row;
}

QString problemText(const DcuUnit& unit)
{
    return unit.problem ? QString::fromStdString(unit.problem->what) : QString();
}

} // namespace

UnitsPage::UnitsPage(PackageSession& session, Dialogs& dialogs, const WinePrefix& prefix, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs), m_prefix(prefix)
{
    QWidget* p = this;
    QGridLayout* lay = pageGrid(p, "UnitsTabSheet", {4, 4, 4, 2}, 4, 2);

    lay->addWidget(new QLabel(QStringLiteral("File:"), p), 0, 0);
    UnitFileEdit = named(new QLineEdit(p), "UnitFileEdit");
    UnitFileEdit->setPlaceholderText(QStringLiteral("A compiled package (.dcp) or unit (.dcu)"));
    lay->addWidget(UnitFileEdit, 0, 1);
    UnitFileBtn = pushButton(p, "UnitFileBtn", QStringLiteral("..."));
    UnitFileBtn->setMaximumWidth(UnitFileBtn->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    UnitFileBtn->setToolTip(QStringLiteral("Chooses a compiled package (.dcp) or unit (.dcu)."));
    lay->addWidget(UnitFileBtn, 0, 2);

    // The list above, the interface below; the splitter moves the line
    // between them.
    UnitSplitter = named(new QSplitter(Qt::Vertical, p), "UnitSplitter");
    // Neither part can be dragged shut; the minimum heights of 40 and 60 pixels set below bound
    // how small they get.
    UnitSplitter->setChildrenCollapsible(false);
    m_model = new UnitListModel(this);
    UnitListView = named(new QTreeView(UnitSplitter), "UnitListView");
    setUpReportList(UnitListView);
    UnitListView->setModel(m_model);
    UnitListView->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < UnitListModel::ColumnCount; ++c)
        UnitListView->setColumnWidth(c, m_model->columnWidth(c));
    // The header sends sectionClicked only while its sections are clickable, and the sorting below
    // hangs on that signal.
    UnitListView->header()->setSectionsClickable(true);
    UnitListView->setMinimumHeight(40);

    auto* source = new QWidget(UnitSplitter);
    auto* sl = new QGridLayout(source);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setHorizontalSpacing(4);
    sl->setVerticalSpacing(2);
    sl->addWidget(new QLabel(QStringLiteral("Filter:"), source), 0, 0);
    UnitFilterEdit = named(new QLineEdit(source), "UnitFilterEdit");
    UnitFilterEdit->setPlaceholderText(QStringLiteral("Declarations whose name holds this text"));
    UnitFilterEdit->setClearButtonEnabled(true);
    sl->addWidget(UnitFilterEdit, 0, 1);
    UnitSaveBtn = pushButton(source, "UnitSaveBtn", QStringLiteral("Save as .pas..."));
    UnitSaveBtn->setToolTip(QStringLiteral("Saves the unit's interface as a Pascal file, marked as regenerated."));
    UnitSaveBtn->setEnabled(false);
    sl->addWidget(UnitSaveBtn, 0, 2);
    UnitSourceMemo = named(new QPlainTextEdit(source), "UnitSourceMemo");
    UnitSourceMemo->setReadOnly(true);
    UnitSourceMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    UnitSourceMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    UnitSourceMemo->setFont(mono);
    UnitSourceMemo->setMinimumHeight(60);
    m_highlighter = new PascalHighlighter(UnitSourceMemo->document());
    sl->addWidget(UnitSourceMemo, 1, 0, 1, 3);
    UnitSplitter->setStretchFactor(0, 1);
    UnitSplitter->setStretchFactor(1, 2);
    lay->addWidget(UnitSplitter, 1, 0, 1, 3);
    lay->setRowStretch(1, 1);
    lay->setColumnStretch(1, 1);

    // Panel 0 holds the number of units, panel 1 the text given to setMessage.
    UnitStatusBar = named(new PanelStatusBar({90, 0}, {QStringLiteral("Units: -"), QString()}, p), "UnitStatusBar");
    lay->addWidget(UnitStatusBar, 2, 0, 1, 3);

    m_stateTimer = new QTimer(this);
    // An interval of 0 fires whenever the event loop has nothing else waiting, so the states are
    // read between the user's actions.
    m_stateTimer->setInterval(0);
    connect(m_stateTimer, &QTimer::timeout, this, [this] { readSomeStates(); });

    onSignal(this, m_dialogs, UnitFileBtn, &QPushButton::clicked, [this] { chooseFile(); });
    onSignal(this, m_dialogs, UnitFileEdit, &QLineEdit::returnPressed, [this] { openFileInBox(); });
    onSignal(this, m_dialogs, UnitListView->selectionModel(), &QItemSelectionModel::selectionChanged,
             [this] { showSelectedUnit(); });
    // The filter applies as it is typed; a large unit's text, which takes
    // a while to lay out, waits for a pause in the typing.
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(kFilterPauseMs);
    onSignal(this, m_dialogs, m_filterTimer, &QTimer::timeout, [this] { applyFilter(); });
    // With 2001 declarations, each change of the text starts the 250 ms anew, and the filter runs
    // once after the last. With 2000 or fewer it runs at once.
    onSignal(this, m_dialogs, UnitFilterEdit, &QLineEdit::textChanged, [this] {
        if (m_pascal && m_pascal->declarations.size() > kLargeUnit)
            m_filterTimer->start();
        else
            applyFilter();
    });
    onSignal(this, m_dialogs, UnitSaveBtn, &QPushButton::clicked, [this] { saveAsPas(); });
    // Sorting moves the rows, so the selected unit is remembered by name and looked up again to
    // bring it into view at its new place.
    connect(UnitListView->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        const int row = selectedRow();
        const QString name = row >= 0 ? m_model->row(row).name : QString();
        m_model->sortByColumn(column);
        if (row >= 0)
            UnitListView->scrollTo(m_model->index(m_model->findUnit(name), 0));
    });

    // A package loaded is the one whose compiled package the box proposes.
    onSignal(this, m_dialogs, &m_session, &PackageSession::loaded, [this] { followPackage(); });
    // A failed load goes the same way, so that the box follows whatever package the session holds
    // afterwards.
    onSignal(this, m_dialogs, &m_session, &PackageSession::loadFailed, [this] { followPackage(); });
}

// Defined here because OpenFile is complete only in this file, and destroying the pointer to it
// needs the complete type.
UnitsPage::~UnitsPage() = default;

void UnitsPage::setMessage(const QString& text)
{
    UnitStatusBar->setPanelText(1, text);
}

// While the page is hidden, followPackage only puts the name in the box; the file is read here
// when the page is first needed. If it is open already, openFileInBox leaves it as it is.
void UnitsPage::pageShown()
{
    if (m_boxFromPackage)
        openFileInBox();
}

// Finds the compiled package that belongs to the loaded package, or nothing when no package is
// loaded or it has no file name. The IDE's folders are read at first need and kept for later
// calls; the extra folders are added after them.
std::optional<std::string> UnitsPage::loadedPackageDcp()
{
    if (!m_session.package() || m_session.fileName().empty())
        return std::nullopt;
    if (!m_ideFolders)
        m_ideFolders = ideDcpFolders(m_prefix);
    std::vector<std::string> folders = *m_ideFolders;
    folders.insert(folders.end(), m_extraFolders.begin(), m_extraFolders.end());
    return findCompiledPackage(m_session.fileName(), folders, m_session.package()->ownName());
}

void UnitsPage::followPackage()
{
    // A compiled package that is found replaces the box's content, even a file the user chose. The
    // flag is set before the file is opened, because openFileInBox keeps the value it finds.
    if (const std::optional<std::string> dcp = loadedPackageDcp()) {
        UnitFileEdit->setText(fileNameText(*dcp));
        m_boxFromPackage = true;
        if (isVisible())
            openFileInBox();
        return;
    }
    // The compiled package of the package loaded before is no longer the
    // loaded one's; a file the user chose stays.
    if (m_boxFromPackage) {
        // Clearing comes before the message further down, since clearUnits empties the message
        // panel too.
        UnitFileEdit->clear();
        clearUnits();
        m_boxFromPackage = false;
    }
    const std::string names = wantedNames();
    if (!names.empty())
        setMessage(QStringLiteral("No %1 found for the loaded package.").arg(fileNameText(names)));
}

// The file names a compiled package of the loaded package could have, joined for a message: two
// names give "A.dcp or B.dcp". Without a package, as after a failed load, the session's file name
// alone is used.
std::string UnitsPage::wantedNames() const
{
    const std::optional<std::string> ownName =
        m_session.package() ? m_session.package()->ownName() : std::optional<std::string>();
    std::string out;
    for (const std::string& name : compiledPackageFileNames(m_session.fileName(), ownName))
        out += (out.empty() ? "" : " or ") + name;
    return out;
}

// Drops everything that depends on the open file and stops the idle pass, which would read from
// it. The text in the box and m_boxFromPackage are left to the caller.
void UnitsPage::clearUnits()
{
    m_stateTimer->stop();
    m_pascal.reset();
    m_shownProblem.clear();
    m_model->clear();
    m_open.reset();
    m_openPath.clear();
    UnitSourceMemo->clear();
    UnitSaveBtn->setEnabled(false);
    UnitStatusBar->setPanelText(0, QStringLiteral("Units: -"));
    setMessage(QString());
}

void UnitsPage::openFileInBox()
{
    const QString text = UnitFileEdit->text().trimmed();
    if (text.isEmpty())
        return;
    // Opening the same file again would lose the selected unit and read every state anew, so
    // nothing is done.
    if (fileNameBytes(text) == m_openPath && m_open)
        return;
    // openFile resets the flag, so it is put back once the file is open. If openFile throws, the
    // flag stays false, and pageShown does not try the same file again.
    const bool fromPackage = m_boxFromPackage;
    openFile(text);
    m_boxFromPackage = fromPackage;
}

void UnitsPage::chooseFile()
{
    FileDialogRequest request;
    request.title = QStringLiteral("Open a compiled package or unit");
    request.filter = QStringLiteral(
        "Compiled packages and units (*.DCP;*.DCU)|*.DCP;*.DCU|Compiled packages (*.DCP)|*.DCP|Compiled units "
        "(*.DCU)|*.DCU|All files (*.*)|*.*");
    request.mustExist = true;
    request.folderKey = QStringLiteral("UnitOpenDialog");
    const QString current = UnitFileEdit->text().trimmed();
    if (!current.isEmpty())
        request.fileName = current;
    const std::optional<QString> chosen = m_dialogs.openFile(this, request);
    if (!chosen || chosen->isEmpty())
        return;
    // The flag stays false, as openFile leaves it. The file thus counts as the user's own, and
    // followPackage does not clear it when a package without a compiled one is loaded.
    openFile(*chosen);
}

// Clears the page first, so after a failure the box shows the name that was tried and the list is
// empty. The file and its rows are built in locals and handed to the page only when all of it has
// succeeded; until then an error is thrown.
void UnitsPage::openFile(const QString& fileName)
{
    clearUnits();
    m_boxFromPackage = false;
    UnitFileEdit->setText(fileName);
    // A name shown readably (or come through a lossy conversion) is looked
    // up as bytes.
    const std::string path = existingFileBytes(fileName).value_or(fileNameBytes(fileName));
    auto open = std::make_unique<OpenFile>();
    std::vector<UnitListRow> rows;
    if (isUnitFile(fileName)) {
        auto whole = WholeFile::open(path);
        if (!whole)
            throw Error(
                Failure(ErrorKind::FileAccess, "Cannot open file " + path + " (" + whole.error() + ")").inFile(path));
        open->unit = std::move(*whole);
        // A compiled unit is its own image, so its offset is 0.
        rows.push_back(identifiedRow(fileNameText(baseFileName(path)), 0, open->bytes()));
        // An unknown magic is an error here, because the file holds nothing else to show. Inside a
        // package the same unit becomes a row marked as not read, and the others stay usable.
        if (rows.back().state == UnitListRow::State::NotRead)
            throw Error(Failure(ErrorKind::Unsupported, std::string(extractFileName(path)) +
                                                            " is not a compiled unit that Quillon can read (" +
                                                            rows.back().problem.toStdString() + ")")
                            .inFile(path));
    } else {
        Result<PackageUnitImages> package = readPackageUnitImages(path);
        if (!package)
            throw Error(std::move(package.failure()));
        open->package = std::move(*package);
        // The package says how its names are encoded; reading them the other way would garble
        // names beyond ASCII.
        const bool utf8Names = open->package->contents.utf8Names();
        const ByteView bytes = open->bytes();
        rows.reserve(open->package->contents.unitImages.size());
        for (const DcpContents::UnitImage& image : open->package->contents.unitImages) {
            // The package's own module is no contained unit.
            if (image.name.starts_with('.'))
                continue;
            rows.push_back(identifiedRow(utf8Names ? utf8(image.name) : fromAnsi(image.name), image.offset, bytes));
        }
    }
    // Set before the rows are selected or the timer starts, since both lead to readRow, which
    // reads from m_open at the rows' offsets.
    m_open = std::move(open);
    m_openPath = path;
    // Taken before the rows are moved into the model.
    const auto count = static_cast<qsizetype>(rows.size());
    m_model->setRows(std::move(rows));
    UnitStatusBar->setPanelText(0, QStringLiteral("Units: %1").arg(count));
    if (count == 0) {
        setMessage(QStringLiteral("The file holds no compiled unit."));
        return;
    }
    // The idle pass fills in the states while the first unit is shown at once through the
    // selection's signal. An empty list has returned before this and starts neither.
    m_stateTimer->start();
    selectRow(0);
}

// Reads the unit anew on each call and keeps nothing. It needs an open file and a valid row. A
// package's unit is read at its offset, a single unit from the whole file.
UnitsPage::ReadUnit UnitsPage::readRow(int row) const
{
    ReadUnit out;
    const UnitListRow& r = m_model->row(row);
    const ByteView bytes = m_open->bytes();
    Result<DcuUnit> unit = m_open->package ? readDcuImage(bytes, r.offset) : readDcu(bytes);
    if (unit)
        out.unit = std::move(*unit);
    else
        out.failure = std::move(unit.failure());
    return out;
}

// One step of the idle pass. It looks from the top for rows still Unknown, so sorting between
// steps does no harm and a unit already shown is not read twice. Returning with the timer running
// means there may be more to do.
void UnitsPage::readSomeStates()
{
    if (!m_open) {
        m_stateTimer->stop();
        return;
    }
    QElapsedTimer slice;
    slice.start();
    const int n = m_model->rowCount();
    for (int r = 0; r < n; ++r) {
        if (m_model->row(r).state != UnitListRow::State::Unknown)
            continue;
        const ReadUnit read = readRow(r);
        if (!read.unit)
            m_model->setState(r, UnitListRow::State::NotRead, QString::fromStdString(read.failure.what));
        else
            m_model->setState(r, read.unit->complete ? UnitListRow::State::Whole : UnitListRow::State::InPart,
                              problemText(*read.unit));
        // Tested after a unit is read, so each step gets at least one done, however long it takes.
        // With units of 4 ms, a step reads three: 4 and 8 are below 10, 12 is not.
        if (slice.elapsed() >= kStateSliceMs)
            return;
    }
    // Reached when a scan got to the end within its time, so no row is Unknown. If the last unit
    // used up the slice, one more step finds nothing and stops the timer.
    m_stateTimer->stop();
}

void UnitsPage::readAllStates()
{
    // The running timer serves as the sign that work is left, since readSomeStates stops it at the
    // end. The steps are called directly, without waiting for the event loop.
    while (m_stateTimer->isActive())
        readSomeStates();
}

int UnitsPage::selectedRow() const
{
    const QModelIndexList rows = UnitListView->selectionModel()->selectedRows();
    // The view shows the model without a proxy between, so its row numbers are the model's, sorted
    // or not. -1 means that nothing is selected.
    return rows.isEmpty() ? -1 : rows.first().row();
}

// showSelectedUnit runs through the selection's signal. Selecting the row that is already selected
// sends none, so a caller that needs the text refreshed has to do so itself.
void UnitsPage::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    UnitListView->selectionModel()->setCurrentIndex(index,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    UnitListView->scrollTo(index);
}

void UnitsPage::showSelectedUnit()
{
    const int row = selectedRow();
    // The last unit's declarations go first, so that on the early returns below neither the filter
    // nor the save can work on a unit no longer shown.
    m_pascal.reset();
    m_shownProblem.clear();
    UnitSaveBtn->setEnabled(false);
    if (row < 0 || !m_open) {
        UnitSourceMemo->clear();
        return;
    }
    const UnitListRow& r = m_model->row(row);
    // No compiler means the magic was not recognized, so reading would be of no use and the stored
    // reason is shown. A row that failed later has its compiler and is read again.
    if (r.state == UnitListRow::State::NotRead && r.compiler.isEmpty()) {
        UnitSourceMemo->setPlainText(QStringLiteral("{ %1 cannot be read: %2 }").arg(r.name, r.problem));
        setMessage(QStringLiteral("%1 is not read: %2").arg(r.name, r.problem));
        return;
    }
    const ReadUnit read = readRow(row);
    if (!read.unit) {
        const QString why = QString::fromStdString(read.failure.what);
        m_model->setState(row, UnitListRow::State::NotRead, why);
        UnitSourceMemo->setPlainText(QStringLiteral("{ %1 cannot be read: %2 }").arg(r.name, why));
        setMessage(QStringLiteral("%1 is not read: %2").arg(r.name, why));
        return;
    }
    const DcuUnit& unit = *read.unit;
    // Storing the state here also takes the unit off the idle pass's work.
    m_model->setState(row, unit.complete ? UnitListRow::State::Whole : UnitListRow::State::InPart, problemText(unit));
    m_pascal = writeUnitPascal(unit);
    UnitSaveBtn->setEnabled(true);
    const size_t count = m_pascal->declarations.size();
    // The second argument is the plural ending: "1 declaration", but "0 declarations" and "3
    // declarations".
    const QString declarations = QStringLiteral("%1 declaration%2").arg(count).arg(count == 1 ? "" : "s");
    if (unit.complete) {
        setMessage(QStringLiteral("%1: %2, %3, %4.").arg(r.name, r.compiler, r.platform, declarations));
    } else {
        // Has to be set before showText, which puts it above the declarations.
        m_shownProblem = problemText(unit);
        setMessage(
            QStringLiteral("%1 reads in part (%2 before the fault): %3").arg(r.name, declarations, m_shownProblem));
    }
    showText();
}

void UnitsPage::applyFilter()
{
    // Without a unit the memo may hold the reason why one cannot be read, which a change of the
    // filter must not wipe out.
    if (m_pascal)
        showText();
}

// Needs m_pascal to be set; the callers test it or have just filled it. The text is built with the
// filter as it stands now, so a filter run still waiting on the timer is no longer needed.
void UnitsPage::showText()
{
    m_filterTimer->stop();
    const std::string filter = UnitFilterEdit->text().trimmed().toStdString();
    QString text = utf8(unitPascalText(*m_pascal, filter));
    // Put in braces, so that the note is a Pascal comment in the text shown.
    if (!m_shownProblem.isEmpty())
        text.prepend(QStringLiteral("{ Read in part: %1 }\n").arg(m_shownProblem));
    UnitSourceMemo->setPlainText(text);
}

// Saves from m_pascal and not from the memo, so the filter does not shorten the file. Cancelling
// the dialog writes nothing.
void UnitsPage::saveAsPas()
{
    if (!m_pascal)
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Save as .pas");
    request.filter = QStringLiteral("Pascal unit (*.pas)|*.pas|All files (*.*)|*.*");
    request.defaultExt = QStringLiteral("pas");
    request.folderKey = QStringLiteral("UnitSaveDialog");
    request.fileName = utf8(m_pascal->unitName) + QStringLiteral(".pas");
    const std::optional<QString> target = m_dialogs.saveFile(this, request);
    if (!target || target->isEmpty())
        return;
    const std::string text = regeneratedPascalFile(*m_pascal, extractFileName(m_openPath));
    const std::string path = fileNameBytes(*target);
    // A failed write throws before the message is set, so "Saved" appears only for a file that was
    // written.
    if (Status written = writeFileReplacing(path, text); !written)
        throw Error(written.failure());
    setMessage(QStringLiteral("Saved %1.").arg(*target));
}

// Opens the loaded package's compiled package if needed, selects the unit and scrolls to the
// declaration. A missing compiled package or unit is thrown as an error; a missing declaration
// leaves the unit shown and is told in the status bar.
void UnitsPage::showDeclaration(const QString& unit, const QString& name)
{
    const std::optional<std::string> dcp = loadedPackageDcp();
    if (!dcp) {
        const std::string wanted = wantedNames();
        throw Error(ErrorKind::NotFound,
                    "No compiled package (" + (wanted.empty() ? std::string(".dcp") : wanted) +
                        ") was found for the loaded package in its folder, the IDE's DCP output folders or the "
                        "Dependencies page's folders, so the declaration of " +
                        name.toStdString() + " cannot be shown.");
    }
    if (*dcp != m_openPath || !m_open)
        openFile(fileNameText(*dcp));
    // After openFile, which resets the flag. The file came from the loaded package, so it has to
    // follow the next one.
    m_boxFromPackage = true;
    const int row = m_model->findUnit(unit);
    if (row < 0)
        throw Error(ErrorKind::NotFound,
                    std::string(extractFileName(*dcp)) + " holds no unit named " + unit.toStdString() + ".");
    selectRow(row);
    {
        // A nested class ("TOuter.TInner") is declared inside its outer
        // class, whose name the filter takes.
        const QSignalBlocker block(UnitFilterEdit);
        // "TOuter.TInner" gives "TOuter", and a name without a dot stays whole. With the signal
        // blocked the filter does not run for the change itself; showText below applies it once.
        UnitFilterEdit->setText(name.section(QLatin1Char('.'), 0, 0));
    }
    // The unit could not be read, and showSelectedUnit has already put the reason in the memo.
    if (!m_pascal)
        return;
    // Needed even after selectRow: if the unit was selected before, no signal came and the text
    // still has the old filter.
    showText();
    // The declaration's first line, found in the text shown.
    const std::optional<std::string> declaration = declarationText(*m_pascal, name.toStdString());
    QString first;
    if (declaration)
        for (const QString& line : utf8(*declaration).split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            // A line with just "type" can stand above many declarations and would lead to the
            // wrong one. From "type" followed by "TFoo = class(TObject)" the second line is taken.
            if (!t.isEmpty() && t.compare(QStringLiteral("type"), Qt::CaseInsensitive) != 0) {
                first = t;
                break;
            }
        }
    // With no declaration found, a line that begins with the name itself is looked for.
    if (first.isEmpty())
        first = name;
    QTextDocument* doc = UnitSourceMemo->document();
    // Both sides are trimmed, so the indentation does not matter. The first match wins; without
    // one the memo stays where setPlainText left it.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.text().trimmed().startsWith(first)) {
            QTextCursor cursor(b);
            UnitSourceMemo->setTextCursor(cursor);
            UnitSourceMemo->centerCursor();
            break;
        }
    // Comes last, so that it replaces the message showSelectedUnit set for the unit.
    if (!declaration)
        setMessage(QStringLiteral("%1 declares no %2.").arg(unit, name));
}

} // namespace quillon::gui
