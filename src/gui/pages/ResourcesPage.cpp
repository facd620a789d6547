/*
 * Reads the resources of the session's package into a tree and decodes the chosen one for display.
 * Session signals and show events lead to pageShown, which calls readPackage when the package
 * differs from the one held. readPackage fills m_resources and gives the language items indexes
 * into it; a change of the current item runs showCurrent, which follows such an index and picks a
 * decoder. The decoders fill one view of the stack and bring it forward, or report a failure
 * through showMessage. m_formText links showForm to saveForm and is empty unless a form was
 * decoded.
 */
#include "gui/pages/ResourcesPage.h"

#include "gui/Dialogs.h"
#include "gui/PackageSession.h"
#include "gui/pages/PageWidgets.h"
#include "package/ExportText.h"
#include "resources/FormStream.h"
#include "resources/FormText.h"
#include "resources/ResourceImages.h"
#include "resources/StringTable.h"
#include "resources/VersionInfo.h"
#include "util/AsciiText.h"
#include "util/Error.h"
#include "util/SafeFile.h"

#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillon::gui {

namespace {

// The hex dump shows this much of a resource.
constexpr uint64_t kHexDumpLimit = uint64_t(64) * 1024;

// Four hex digits after the Delphi-style $ sign: language 1033 gives "Language $0409".
QString languageText(uint16_t language)
{
    return QStringLiteral("Language $") + QString::fromStdString(hexText(language, 4));
}

QString keyText(const ResourceKey& key)
{
    return QString::fromStdString(key.text());
}

// Starts with no rows. The views empty it with setRowCount(0), which keeps the headers, and refill
// it with addRow.
QTableWidget* table(QWidget* parent, const char* objectName, const QStringList& headers)
{
    auto* t = named(new QTableWidget(0, int(headers.size()), parent), objectName);
    t->setHorizontalHeaderLabels(headers);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void addRow(QTableWidget* t, const QStringList& cells)
{
    // The count before the insertion is the index of the new last row. The table takes ownership
    // of the items set into it.
    const int row = t->rowCount();
    t->insertRow(row);
    for (int c = 0; c < cells.size(); ++c)
        t->setItem(row, c, new QTableWidgetItem(cells[c]));
}

QPlainTextEdit* textView(QWidget* parent, const char* objectName)
{
    auto* v = named(new QPlainTextEdit(parent), objectName);
    v->setReadOnly(true);
    v->setLineWrapMode(QPlainTextEdit::NoWrap);
    v->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return v;
}

} // namespace

ResourcesPage::ResourcesPage(PackageSession& session, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_session(session), m_dialogs(dialogs)
{
    QWidget* p = this;
    QVBoxLayout* lay = pageColumn(p, "ResourcesTabSheet", {4, 4, 4, 4}, 2);
    ResourceLabel = named(new QLabel(QStringLiteral("No package loaded."), p), "ResourceLabel");
    ResourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lay->addWidget(ResourceLabel);

    auto* split = named(new QSplitter(Qt::Horizontal, p), "ResourceSplitter");
    ResourceTree = named(new QTreeWidget(split), "ResourceTree");
    ResourceTree->setColumnCount(ColumnCount);
    ResourceTree->setHeaderLabels({QStringLiteral("Resource"), QStringLiteral("Size")});
    ResourceTree->setUniformRowHeights(true);
    ResourceTree->setColumnWidth(NameColumn, 180);
    split->addWidget(ResourceTree);

    auto* right = named(new QWidget(split), "ResourceViewPanel");
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    ResourceInfoLabel = named(new QLabel(right), "ResourceInfoLabel");
    ResourceInfoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ResourceInfoLabel->setWordWrap(true);
    column->addWidget(ResourceInfoLabel);
    ResourceView = named(new QStackedWidget(right), "ResourceView");
    column->addWidget(ResourceView, 1);

    // The order of the addWidget calls from here on must match the View enum, because
    // setCurrentIndex is called with its values: empty 0, version 1, form 2, image 3, strings 4,
    // hex 5. A view added or moved here needs the same change there.
    ResourceView->addWidget(named(new QWidget(ResourceView), "ResourceEmptyView"));
    ResourceVersionTable = table(ResourceView, "ResourceVersionTable",
                                 {QStringLiteral("Table"), QStringLiteral("Name"), QStringLiteral("Value")});
    ResourceView->addWidget(ResourceVersionTable);
    auto* formPage = named(new QWidget(ResourceView), "ResourceFormPage");
    auto* formColumn = new QVBoxLayout(formPage);
    formColumn->setContentsMargins(0, 0, 0, 0);
    ResourceFormText = textView(formPage, "ResourceFormText");
    formColumn->addWidget(ResourceFormText, 1);
    auto* formButtons = new QHBoxLayout;
    SaveFormBtn = pushButton(formPage, "SaveFormBtn", QStringLiteral("Save as .dfm..."));
    formButtons->addStretch(1);
    formButtons->addWidget(SaveFormBtn);
    formColumn->addLayout(formButtons);
    ResourceView->addWidget(formPage);
    auto* scroll = named(new QScrollArea(ResourceView), "ResourceImageArea");
    ResourceImage = named(new QLabel(scroll), "ResourceImage");
    ResourceImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(ResourceImage);
    // The label grows to fill the area, so its top-left alignment is what keeps a small picture in
    // the corner. A larger picture keeps its size and scrolls.
    scroll->setWidgetResizable(true);
    ResourceView->addWidget(scroll);
    ResourceStringTable = table(ResourceView, "ResourceStringTable", {QStringLiteral("Id"), QStringLiteral("Text")});
    ResourceView->addWidget(ResourceStringTable);
    ResourceHexView = textView(ResourceView, "ResourceHexView");
    ResourceView->addWidget(ResourceHexView);

    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 2);
    lay->addWidget(split, 1);

    onSignal(this, m_dialogs, ResourceTree, &QTreeWidget::currentItemChanged, [this] { showCurrent(); });
    onSignal(this, m_dialogs, SaveFormBtn, &QPushButton::clicked, [this] { saveForm(); });
    // A package loaded (or partly loaded) while the page shows is read at
    // once; otherwise when the page comes to the front.
    connect(&m_session, &PackageSession::cleared, this, [this] { clearView(); });
    const auto readIfShown = [this] {
        if (isVisible())
            guarded(this, m_dialogs, [this] { pageShown(); });
    };
    connect(&m_session, &PackageSession::loaded, this, readIfShown);
    connect(&m_session, &PackageSession::loadFailed, this, readIfShown);
    // Has to come after the widgets are built, since it writes to several of them.
    clearView();
}

ResourcesPage::~ResourcesPage() = default;

void ResourcesPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt also sends show events when a minimized window is restored; pageShown returns early then
    // if the package is still the same.
    guarded(this, m_dialogs, [this] { pageShown(); });
}

// Brings the page back to its state without a package. The class name of the last form may stay
// behind, as saveForm looks at it only when m_formText is not empty.
void ResourcesPage::clearView()
{
    m_package.reset();
    // Emptied before the tree, because clearing the tree can change the current item and so run
    // showCurrent while this method is still at work. That call then finds no entry to show.
    m_resources.clear();
    m_formText.clear();
    ResourceTree->clear();
    ResourceLabel->setText(QStringLiteral("No package loaded."));
    ResourceInfoLabel->clear();
    ResourceView->setCurrentIndex(EmptyView);
}

void ResourcesPage::pageShown()
{
    const std::shared_ptr<const LoadedPackage>& package = m_session.package();
    if (!package) {
        clearView();
        return;
    }
    // Comparing pointers is enough: m_package keeps the old package alive, so a newly loaded one
    // cannot have the same address.
    if (package == m_package)
        return;
    readPackage();
}

// Needs a package in the session, which pageShown has checked; the pointer is used without a
// further test.
void ResourcesPage::readPackage()
{
    clearView();
    // Set after clearView, which resets it, and before the reading. A package whose resources
    // cannot be read therefore counts as shown too: its error stays in the label and the reading
    // is not tried again at each show.
    m_package = m_session.package();
    const QString file = QString::fromStdString(m_package->fileName());
    auto read = readResources(m_package->module().image());
    if (!read) {
        ResourceLabel->setText(file + QStringLiteral(": ") + QString::fromStdString(read.error()));
        return;
    }
    // From here until the next clearView the vector must not be reordered or resized, because the
    // tree items refer to its entries by index.
    m_resources = std::move(*read);
    ResourceLabel->setText(file + QStringLiteral(": ") + QString::number(m_resources.size()) +
                           (m_resources.size() == 1 ? QStringLiteral(" resource") : QStringLiteral(" resources")));
    // Type, then name, then language, in the directory's order (which keeps
    // the entries of one type and of one name together).
    QTreeWidgetItem* type = nullptr;
    QTreeWidgetItem* name = nullptr;
    // Points into m_resources, which the loop does not change, so the pointer stays valid from one
    // pass to the next.
    const ResourceEntry* previous = nullptr;
    uint64_t typeSize = 0;
    for (size_t i = 0; i < m_resources.size(); ++i) {
        const ResourceEntry& e = m_resources[i];
        // A key is a number or a name, so both parts are compared. On the first pass previous is
        // null and the entry starts a new type.
        const bool sameType = previous && previous->type.id == e.type.id && previous->type.name == e.type.name;
        if (!sameType) {
            type = new QTreeWidgetItem(ResourceTree, {QString::fromStdString(resourceTypeText(e.type))});
            typeSize = 0;
        }
        // A new type starts a new name item even when the name is the same: name 1 under two types
        // gives two items. Testing sameType first also keeps a null previous from being read.
        if (!sameType || previous->name.id != e.name.id || previous->name.name != e.name.name)
            name = new QTreeWidgetItem(type, {keyText(e.name)});
        auto* language = new QTreeWidgetItem(name, {languageText(e.language), QString::number(e.size)});
        // Type and name items carry no index; showCurrent finds a resource by going down to a
        // language item.
        language->setData(NameColumn, ResourceIndexRole, QVariant::fromValue(qulonglong(i)));
        language->setTextAlignment(SizeColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (!e.data)
            language->setToolTip(NameColumn, QStringLiteral("The data lies outside the file."));
        typeSize += e.size;
        // Rewritten after each entry with the running sum: entries of 100 and 40 bytes show 100
        // first and then 140.
        type->setText(SizeColumn, QString::number(typeSize));
        previous = &e;
    }
    // Opens the type items, so that the names show while the languages below them stay folded.
    ResourceTree->expandToDepth(0);
}

void ResourcesPage::showCurrent()
{
    // Cleared before anything else, so that saveForm cannot write a form that is no longer on
    // view. showForm fills it again when the new resource is a form.
    m_formText.clear();
    QTreeWidgetItem* item = ResourceTree->currentItem();
    // A type or name item shows its first resource.
    while (item && item->childCount() > 0)
        item = item->child(0);
    // Reached with no current item, for example after the tree was cleared, or with an item that
    // carries no index.
    if (!item || !item->data(NameColumn, ResourceIndexRole).isValid()) {
        ResourceInfoLabel->clear();
        ResourceView->setCurrentIndex(EmptyView);
        return;
    }
    const auto index = static_cast<size_t>(item->data(NameColumn, ResourceIndexRole).toULongLong());
    if (index >= m_resources.size())
        return;
    const ResourceEntry& e = m_resources[index];
    // Written before the views are filled, because showMessage and showImage append to this text.
    // toLower also lowers hex letters in the language number.
    ResourceInfoLabel->setText(QString::fromStdString(resourceTypeText(e.type)) + QStringLiteral(" ") +
                               keyText(e.name) + QStringLiteral(", ") + languageText(e.language).toLower() +
                               QStringLiteral(", ") + QString::number(e.size) + QStringLiteral(" bytes"));
    // The show methods below dereference e.data without a test and rely on this check.
    if (!e.data) {
        showMessage(QStringLiteral("The data of this resource lies outside the file."));
        return;
    }
    // The more specific tests come before the hex dump, which takes what is left: RCDATA that is
    // not a form, a string block with a name instead of a number, and types not listed here.
    if (e.isType(ResourceVersion))
        showVersion(e);
    else if (e.isType(ResourceRcData) && isFormData(*e.data))
        showForm(e);
    else if (e.isType(ResourceBitmap) || e.isType(ResourceIcon) || e.isType(ResourceGroupIcon) ||
             e.isType(ResourceGroupCursor))
        showImage(e);
    else if (e.isType(ResourceString) && !e.name.isNamed())
        showStrings(e);
    else
        showHex(e);
}

// Keeps the description of the resource and adds the message on a second line. Going to the empty
// view hides what an earlier resource left in the others.
void ResourcesPage::showMessage(const QString& text)
{
    ResourceInfoLabel->setText(ResourceInfoLabel->text() + QStringLiteral("\n") + text);
    ResourceView->setCurrentIndex(EmptyView);
}

void ResourcesPage::showVersion(const ResourceEntry& e)
{
    const auto info = readVersionInfo(*e.data);
    if (!info) {
        showMessage(QString::fromStdString(info.error()));
        return;
    }
    QTableWidget* t = ResourceVersionTable;
    // Old rows go only after a successful read; on failure they stay in the table, hidden behind
    // the empty view.
    t->setRowCount(0);
    const QString fixedTable = QStringLiteral("Fixed");
    if (const auto& f = info->fixed) {
        addRow(t, {fixedTable, QStringLiteral("File version"), QString::fromStdString(f->fileVersion())});
        addRow(t, {fixedTable, QStringLiteral("Product version"), QString::fromStdString(f->productVersion())});
        addRow(t, {fixedTable, QStringLiteral("File flags"),
                   QStringLiteral("$") + QString::fromStdString(hexText(f->fileFlags, 8))});
        addRow(t, {fixedTable, QStringLiteral("File OS"),
                   QStringLiteral("$") + QString::fromStdString(hexText(f->fileOs, 8))});
        addRow(t, {fixedTable, QStringLiteral("File type"),
                   QStringLiteral("$") + QString::fromStdString(hexText(f->fileType, 8))});
    }
    for (const VersionStringTable& table : info->tables)
        for (const VersionString& s : table.strings)
            addRow(t, {QString::fromStdString(table.key), QString::fromStdString(s.name),
                       QString::fromStdString(s.value)});
    // The low word is the language and the high word the code page: 0x04E40409 is shown as
    // language 0x0409 followed by code page 0x04E4.
    for (uint32_t translation : info->translations)
        addRow(t, {QStringLiteral("VarFileInfo"), QStringLiteral("Translation"),
                   QStringLiteral("$") + QString::fromStdString(hexText(translation & 0xFFFF, 4)) +
                       QStringLiteral(" $") + QString::fromStdString(hexText(translation >> 16, 4))});
    // The Value column needs no fitting, since table() makes the last section stretch.
    t->resizeColumnToContents(0);
    t->resizeColumnToContents(1);
    ResourceView->setCurrentIndex(VersionView);
}

void ResourcesPage::showForm(const ResourceEntry& e)
{
    const auto form = readForm(*e.data);
    if (!form) {
        showMessage(QString::fromStdString(form.error()));
        return;
    }
    // Kept as raw bytes for saveForm. The text box gets a converted copy with plain line feeds, so
    // the file is not written from what the box holds.
    m_formText = quillon::formText(*form);
    // Copied, because form ends with this method while saveForm needs the class name later.
    m_formClass = std::string(form->className);
    // Names and 8-bit strings are in the package's encoding.
    ResourceFormText->setPlainText(
        nameBytesText(m_formText, m_package->nameEncoding()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    ResourceView->setCurrentIndex(FormView);
}

void ResourcesPage::showImage(const ResourceEntry& e)
{
    // A placeholder, since the result needs some value at its declaration; each of the three
    // branches below replaces it.
    Result<std::string> file = Failure(ErrorKind::Unsupported, "");
    const char* format = "ICO";
    if (e.isType(ResourceBitmap)) {
        // A bitmap resource has no BMP file header, so the bytes of a complete file are needed
        // before Qt can decode it.
        file = bitmapFileBytes(*e.data);
        format = "BMP";
    } else if (e.isType(ResourceIcon)) {
        file = singleIconFileBytes(*e.data);
    } else {
        // A group resource holds only a directory of its pictures, which are resources of their
        // own; hence the whole list is passed along.
        file = iconFileBytes(e, m_resources);
        if (e.isType(ResourceGroupCursor))
            format = "CUR";
    }
    if (!file) {
        showMessage(QString::fromStdString(file.error()));
        return;
    }
    // The image is null when Qt cannot decode the bytes or has no plugin for the format. A group
    // may hold several pictures, of which one QImage shows one.
    const QImage image = QImage::fromData(QByteArray::fromStdString(*file), format);
    if (image.isNull()) {
        showMessage(QStringLiteral("The picture cannot be shown."));
        return;
    }
    ResourceImage->setPixmap(QPixmap::fromImage(image));
    ResourceInfoLabel->setText(ResourceInfoLabel->text() + QStringLiteral(", ") + QString::number(image.width()) +
                               QStringLiteral(" x ") + QString::number(image.height()) + QStringLiteral(" pixels"));
    ResourceView->setCurrentIndex(ImageView);
}

void ResourcesPage::showStrings(const ResourceEntry& e)
{
    // String ids are not stored in the block but follow from its number: block 7 holds ids 96 to
    // 111. This is why showCurrent sends named blocks to the hex dump.
    const auto strings = readStringBlock(*e.data, e.name.id, e.language);
    if (!strings) {
        showMessage(QString::fromStdString(strings.error()));
        return;
    }
    ResourceStringTable->setRowCount(0);
    for (const ResourceStringEntry& s : *strings)
        addRow(ResourceStringTable, {QString::number(s.id), QString::fromStdString(s.text)});
    ResourceStringTable->resizeColumnToContents(0);
    ResourceView->setCurrentIndex(StringsView);
}

void ResourcesPage::showHex(const ResourceEntry& e)
{
    const ByteView bytes = *e.data;
    const uint64_t shown = std::min(bytes.size(), kHexDumpLimit);
    std::string out;
    // A row takes 76 characters: 8 for the offset, 2 spaces, 16 times 3 for the bytes, 1 space, 16
    // characters and the line end. Reserving 78 for each, and one row more, avoids repeated
    // growth.
    out.reserve(static_cast<size_t>(shown / 16 + 1) * 78);
    for (uint64_t row = 0; row < shown; row += 16) {
        out += hexText(row, 8);
        out += "  ";
        std::string chars;
        // Runs over all 16 places even in a short last row, so that the character column stays
        // aligned. With 20 bytes the second row has 4 values and 12 blanks of three spaces.
        for (uint64_t i = row; i < row + 16; ++i) {
            if (i < shown) {
                const uint8_t b = bytes.readAt<uint8_t>(i);
                appendHexDigits(out, b, 2);
                out += ' ';
                // Printable ASCII, 0x20 to 0x7E, stands for itself and any other byte becomes a
                // dot: 0x41 gives A, 0x00 gives a dot.
                chars += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
            } else {
                out += "   ";
            }
        }
        out += ' ';
        out += chars;
        out += '\n';
    }
    // Added only when the dump was cut: a resource of 100000 bytes ends with "(the first 65536 of
    // 100000 bytes)".
    if (shown < bytes.size())
        out += "(the first " + std::to_string(shown) + " of " + std::to_string(bytes.size()) + " bytes)\n";
    ResourceHexView->setPlainText(QString::fromLatin1(out.data(), qsizetype(out.size())));
    ResourceView->setCurrentIndex(HexView);
}

void ResourcesPage::saveForm()
{
    // The button stays enabled without a form, so an empty text has to end the call here.
    if (m_formText.empty())
        return;
    FileDialogRequest request;
    request.title = QStringLiteral("Save as .dfm");
    request.filter = QStringLiteral("Delphi form (*.dfm)|*.dfm|All files (*.*)|*.*");
    request.defaultExt = QStringLiteral("dfm");
    // TLoginDialog is proposed as LoginDialog.dfm.
    QString proposal = QString::fromStdString(m_formClass);
    // The length test keeps a class named just T from losing its whole name; it is proposed as
    // T.dfm.
    if (proposal.size() > 1 && proposal.startsWith(QLatin1Char('T')))
        proposal.remove(0, 1);
    request.fileName = proposal + QStringLiteral(".dfm");
    const auto target = m_dialogs.saveFile(this, request);
    // No target means that no file was chosen, and nothing is written.
    if (!target || target->isEmpty())
        return;
    // A failed write is thrown as an Error. From the button it reaches the guarded wrapper set up
    // by onSignal; code that calls saveForm directly has to handle it itself.
    if (Status written = writeFileReplacing(QFile::encodeName(*target).toStdString(), m_formText); !written)
        throw Error(written.failure());
}

} // namespace quillon::gui
