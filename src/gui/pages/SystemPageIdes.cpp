// The System page's IDE choice: every Delphi and C++Builder IDE of the
// prefix, its registrations and library settings, the switches and the
// check (settings/IdeInstallations.h, deps/IdeCheck.h).

#include "gui/Dialogs.h"
#include "gui/Guarded.h"
#include "gui/PackageSession.h"
#include "gui/pages/PageWidgets.h"
#include "gui/pages/SystemPage.h"
#include "settings/IdeSettingsSnapshot.h"
#include "util/Error.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

namespace quillon::gui {

namespace {

// The columns of the IDE's list.
enum IdeColumn : int {
    // The order has to match the header labels given in buildIdeControls, since showIdeLists fills
    // the cells by these numbers. The widths there go by position too, so a column put in between
    // shifts them.
    ColName,
    ColList,
    ColStatus,
    ColDescription,
    ColType,
    ColShared,
    ColLocation,
    ColSize,
    ColModified,
    ColProblems,
};

// Both roles sit on column 0, on a registration's row as well as on the problem rows below it. A
// problem's row therefore leads currentRegistration to the registration it belongs to.
constexpr int kRegistrationRole = Qt::UserRole; // the registration's index
constexpr int kProblemRole = Qt::UserRole + 1;  // a problem row's index in the report, else -1

// The switch has no default, so that a compiler with switch warnings on can point out a new
// DisabledBy value. Until it gets a case, such a value reads "On".
QString statusText(const IdeRegistration& r)
{
    switch (r.disabledBy) {
    case DisabledBy::DisabledPackages:
        return QStringLiteral("Off");
    case DisabledBy::Underscore:
        return QStringLiteral("Off (_)");
    case DisabledBy::None:
        break;
    }
    return QStringLiteral("On");
}

// Decides in openIdeRow which signal a problem's row sends: for these kinds the package's
// dependencies are shown, for other kinds the package itself is loaded.
bool leadsToDependencies(IdeProblem::Kind kind)
{
    return kind == IdeProblem::Kind::MissingPackage || kind == IdeProblem::Kind::MissingExport ||
           kind == IdeProblem::Kind::OtherCompiler;
}

// Turns a failed Status into a thrown Error. The row actions call it last, after chooseIde has
// read the lists again, so that the throw cannot skip the refresh and the page shows what the
// registry holds after the attempt.
void raiseFailure(const Status& status)
{
    if (!status)
        throw Error(status.failure());
}

} // namespace

// Creates the controls of the other IDEs hidden; chooseIde shows them and hides Delphi 3's own in
// exchange. LoadKnownPackBtn has to be in the button row before this is called, as the new buttons
// are placed after it.
void SystemPage::buildIdeControls(QGridLayout* grid, QHBoxLayout* buttons)
{
    QWidget* p = this;
    // The choice shares the first row with the list's caption, so that the
    // controls below keep their places.
    auto* choice = new QHBoxLayout;
    choice->addStretch(1);
    auto* label = new QLabel(QStringLiteral("IDE:"), p);
    IdeChoiceBox = named(new QComboBox(p), "IdeChoiceBox");
    IdeChoiceBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    IdeChoiceBox->addItem(QStringLiteral("Delphi 3"));
    // The row's height stays the caption's: the choice takes what it gets.
    IdeChoiceBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    choice->addWidget(label);
    choice->addWidget(IdeChoiceBox);
    grid->addLayout(choice, 0, 0, 1, 2);

    IdePackListView = named(new QTreeWidget(p), "IdePackListView");
    setUpReportList(IdePackListView);
    // Problems hang below their registration as child rows, so the top level needs its expand
    // arrows.
    IdePackListView->setRootIsDecorated(true);
    IdePackListView->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("List"), QStringLiteral("Status"),
                                      QStringLiteral("Description"), QStringLiteral("Type"), QStringLiteral("Shared"),
                                      QStringLiteral("Location"), QStringLiteral("Size"), QStringLiteral("Modified"),
                                      QStringLiteral("Problems")});
    // Nine widths for ten columns: Problems, the last one, gets none here.
    const int widths[] = {120, 110, 42, 140, 46, 46, 160, 60, 80};
    for (int c = 0; c < int(std::size(widths)); ++c)
        IdePackListView->setColumnWidth(c, widths[c]);
    IdePackListView->hide();
    grid->addWidget(IdePackListView, 1, 0, 1, 2);

    IdeLibraryView = named(new QTreeWidget(p), "IdeLibraryView");
    setUpReportList(IdeLibraryView);
    IdeLibraryView->setHeaderLabels({QStringLiteral("Platform"), QStringLiteral("Setting"), QStringLiteral("Value")});
    IdeLibraryView->setColumnWidth(0, 70);
    IdeLibraryView->setColumnWidth(1, 130);
    // The settings are a few rows; the registrations get the page's height.
    IdeLibraryView->setMaximumHeight(96);
    IdeLibraryView->hide();
    grid->addWidget(IdeLibraryView, 3, 0, 1, 2);

    IdeDisableBtn = pushButton(p, "IdeDisableBtn", QStringLiteral("Disable"));
    IdeEnableBtn = pushButton(p, "IdeEnableBtn", QStringLiteral("Enable"));
    IdeRemoveBtn = pushButton(p, "IdeRemoveBtn", QStringLiteral("Remove"));
    IdeCheckBtn = pushButton(p, "IdeCheckBtn", QStringLiteral("Check"));
    // The four buttons follow the Load button in the order of the loop. Were the Load button not
    // in the layout, indexOf would give -1 and they would start at position 0.
    int at = buttons->indexOf(LoadKnownPackBtn) + 1;
    for (QPushButton* b : {IdeDisableBtn, IdeEnableBtn, IdeRemoveBtn, IdeCheckBtn}) {
        b->hide();
        buttons->insertWidget(at++, b);
    }

    // activated is sent for a choice the user makes, not for setCurrentIndex, so fillIdeChoice can
    // set the box without switching the page twice. It also comes when the entry already shown is
    // picked again, which reads that IDE's lists anew.
    onNumberSignal(this, m_dialogs, IdeChoiceBox, &QComboBox::activated, [this](int index) { chooseIde(index); });
    onSignal(this, m_dialogs, IdePackListView, &QTreeWidget::currentItemChanged, [this] { selectIdeRow(); });
    onSignal(this, m_dialogs, IdePackListView, &QTreeWidget::itemActivated, [this] { openIdeRow(); });
    onSignal(this, m_dialogs, IdeDisableBtn, &QPushButton::clicked, [this] { disableIdeRow(); });
    onSignal(this, m_dialogs, IdeEnableBtn, &QPushButton::clicked, [this] { enableIdeRow(); });
    onSignal(this, m_dialogs, IdeRemoveBtn, &QPushButton::clicked, [this] { removeIdeRow(); });
    onSignal(this, m_dialogs, IdeCheckBtn, &QPushButton::clicked, [this] { checkIde(); });
}

void SystemPage::fillIdeChoice()
{
    // The IDE shown is remembered by its key, taken before the list is emptied, because its index
    // may change. If it was m_ides[1] and a newly found IDE now comes before it, it is found again
    // as m_ides[2] and chosen becomes 3.
    const QString shown = m_ideIndex >= 0 ? m_ides[size_t(m_ideIndex)].key() : QString();
    m_ides.clear();
    // The entries are taken by non-const reference so that they can be moved into m_ides. Delphi 3
    // is left out, since it has the fixed entry 0; box entry n therefore stands for m_ides[n - 1].
    for (IdeInstallation& ide : findIdes(m_prefix))
        if (!ide.isDelphi3())
            m_ides.push_back(std::move(ide));
    IdeChoiceBox->clear();
    IdeChoiceBox->addItem(QStringLiteral("Delphi 3"));
    // Stays 0, which is Delphi 3, when the IDE shown before is no longer found.
    int chosen = 0;
    for (size_t i = 0; i < m_ides.size(); ++i) {
        IdeChoiceBox->addItem(m_ides[i].displayName() +
                              (m_ides[i].userSettings ? QString() : QStringLiteral(" (defaults)")));
        if (m_ides[i].key() == shown)
            chosen = int(i) + 1;
    }
    IdeChoiceBox->setCurrentIndex(chosen);
    // setCurrentIndex sends no activated signal, so the page is switched to the entry here.
    chooseIde(chosen);
}

// The index counts the box's entries: 0 is Delphi 3 and 2 is m_ides[1]. An index outside the list,
// such as -1, falls back to Delphi 3. The row actions call this with the current entry to read the
// registry again after a change.
void SystemPage::chooseIde(int index)
{
    const bool other = index > 0 && size_t(index) <= m_ides.size();
    m_ideIndex = other ? index - 1 : -1;
    for (QWidget* w : m_delphi3Widgets)
        w->setVisible(!other);
    for (QWidget* w : std::initializer_list<QWidget*>{IdePackListView, IdeLibraryView, IdeDisableBtn, IdeEnableBtn,
                                                      IdeRemoveBtn, IdeCheckBtn})
        w->setVisible(other);
    // The report names registrations by their index in the list that was checked. The list read
    // below may be in another order, so the old report must not be shown with it.
    m_ideCheck.reset();
    if (!other) {
        // Delphi 3's view as it was.
        selectKnownPackage();
        if (!KnownPackListView->currentItem())
            LoadKnownPackBtn->setEnabled(false);
        return;
    }
    // Replaces the list that currentRegistration points into; a pointer got before this line must
    // not be used after it.
    m_idePackages = readIdePackages(m_prefix, m_ides[size_t(m_ideIndex)]);
    showIdeLists();
    // The lists are filled before the problems are told, so that what could be read is already on
    // the page.
    for (const std::string& problem : m_ides[size_t(m_ideIndex)].problems)
        showFailure(this, m_dialogs, QString::fromStdString(problem));
    for (const std::string& problem : m_idePackages.problems)
        showFailure(this, m_dialogs, QString::fromStdString(problem));
}

// Rebuilds both lists from m_idePackages and, when there is one, the report in m_ideCheck. It does
// not read the registrations again: chooseIde calls it after reading them, checkIde after storing
// a new report.
void SystemPage::showIdeLists()
{
    IdePackListView->clear();
    IdeLibraryView->clear();
    QStringList shared;
    readSharedPackages(m_prefix, shared);
    WinePathMapper mapper(m_prefix);
    for (size_t i = 0; i < m_idePackages.registrations.size(); ++i) {
        const IdeRegistration& r = m_idePackages.registrations[i];
        // Used for the caption and the file's cells. The StatusOn passed here does not reach the
        // list, since the Status cell is written from statusText.
        const KnownPackageRow row = addKnownPackageItem(mapper, shared, r.file, r.description, StatusOn);
        auto* item = new QTreeWidgetItem(IdePackListView);
        item->setData(0, kRegistrationRole, qulonglong(i));
        item->setData(0, kProblemRole, -1);
        item->setText(ColName, row.caption());
        item->setText(ColList, ideListName(r.list));
        item->setText(ColStatus, statusText(r));
        item->setText(ColDescription, r.description);
        item->setText(ColType, row.cellText(KnownPackageColumn::Type));
        item->setText(ColShared, row.cellText(KnownPackageColumn::Shared));
        item->setText(ColLocation, row.cellText(KnownPackageColumn::Location));
        item->setText(ColSize, row.cellText(KnownPackageColumn::Size));
        item->setText(ColModified, row.cellText(KnownPackageColumn::Modified));
        item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(ColName, r.name);
        if (!m_ideCheck)
            continue;
        int count = 0;
        // Picks this registration's problems out of the whole report. The row keeps k, the index
        // in the report and not among the registration's own problems, because openIdeRow looks
        // the problem up by it.
        for (size_t k = 0; k < m_ideCheck->problems.size(); ++k) {
            const IdeProblem& problem = m_ideCheck->problems[k];
            if (problem.registration != i)
                continue;
            ++count;
            auto* child = new QTreeWidgetItem(item);
            child->setData(0, kRegistrationRole, qulonglong(i));
            child->setData(0, kProblemRole, int(k));
            // A problem reads across the whole row: its kind, then the cause.
            child->setText(ColName, QString::fromLatin1(ideProblemKindText(problem.kind)) + QStringLiteral(": ") +
                                        QString::fromStdString(problem.text));
            child->setText(ColProblems, QString::fromStdString(problem.text));
            child->setToolTip(ColName, child->text(ColName));
            // The child already belongs to the tree through its parent, which spanning needs: an
            // item outside a view ignores the call.
            child->setFirstColumnSpanned(true);
        }
        // After a check, a registration without problems shows an empty cell and not "0".
        item->setText(ColProblems, count ? QString::number(count) : QString());
        item->setExpanded(count > 0);
    }
    const QString platformless = QStringLiteral("All");
    for (const IdeLibrary& lib : m_idePackages.library)
        for (const auto& [name, text] : lib.values)
            new QTreeWidgetItem(IdeLibraryView, {lib.platform.isEmpty() ? platformless : lib.platform, name, text});
    // currentItemChanged comes only when the current row changes. If none was current before,
    // there is no signal, so selectIdeRow is called directly to set the buttons for the new list.
    IdePackListView->setCurrentItem(nullptr);
    selectIdeRow();
}

// The registration of the current row, or null while Delphi 3 is shown or no row is current. The
// pointer leads into m_idePackages and holds until chooseIde reads the list again.
const IdeRegistration* SystemPage::currentRegistration() const
{
    const QTreeWidgetItem* row = IdePackListView->currentItem();
    if (!row || m_ideIndex < 0)
        return nullptr;
    const size_t index = row->data(0, kRegistrationRole).toULongLong();
    return index < m_idePackages.registrations.size() ? &m_idePackages.registrations[index] : nullptr;
}

void SystemPage::selectIdeRow()
{
    const IdeRegistration* r = currentRegistration();
    // A registration can be switched on and off only if its list has a list for disabled packages;
    // for others just Remove, and Load when the file exists, are offered.
    const bool packageList = r && !disabledListOf(r->list).isEmpty();
    LoadKnownPackBtn->setEnabled(r && r->path && std::filesystem::is_regular_file(*r->path));
    IdeDisableBtn->setEnabled(packageList && r->enabled());
    IdeEnableBtn->setEnabled(packageList && !r->enabled());
    IdeRemoveBtn->setEnabled(r != nullptr);
    IdeCheckBtn->setEnabled(!m_idePackages.registrations.empty());
}

// Enter and a double click get here without the Load button, so the conditions under which that
// button is enabled are tested again.
void SystemPage::openIdeRow()
{
    const IdeRegistration* r = currentRegistration();
    if (!r || !r->path)
        return;
    const QString file = QString::fromStdString(*r->path);
    const QTreeWidgetItem* row = IdePackListView->currentItem();
    const int problem = row->data(0, kProblemRole).toInt();
    std::error_code ec;
    // With ec passed, a look-up that fails counts as no file instead of throwing.
    if (!std::filesystem::is_regular_file(*r->path, ec))
        return;
    // A registration's own row carries -1 and so goes on to the plain load. A problem's row is
    // looked up in the last report, with its index checked against the report's size.
    if (problem >= 0 && m_ideCheck && size_t(problem) < m_ideCheck->problems.size() &&
        leadsToDependencies(m_ideCheck->problems[size_t(problem)].kind)) {
        emit dependenciesRequested(file);
        return;
    }
    emit loadRequested(file);
}

void SystemPage::disableIdeRow()
{
    const IdeRegistration* r = currentRegistration();
    if (!r)
        return;
    // The change is made while r is still valid: chooseIde replaces the list r points into. The
    // result is kept until the list is read again, then raised.
    const Status done = disableIdePackage(m_prefix, m_ides[size_t(m_ideIndex)], *r);
    chooseIde(m_ideIndex + 1);
    raiseFailure(done);
}

void SystemPage::enableIdeRow()
{
    const IdeRegistration* r = currentRegistration();
    if (!r)
        return;
    const IdeInstallation& ide = m_ides[size_t(m_ideIndex)];
    // What would stop it from loading is said before it is switched on.
    IdePackages withIt = m_idePackages;
    // r points into the registrations' contiguous storage, so the difference is its index, and the
    // copy has the same order. Only the copy is marked enabled; the list shown stays as it was
    // read.
    const size_t index = size_t(r - m_idePackages.registrations.data());
    withIt.registrations[index].disabledBy = DisabledBy::None;
    QStringList reasons;
    // The quillon:: is needed, since the plain name would find this class's own checkIde. Problems
    // of other registrations are passed over, as they say nothing about the package being enabled.
    for (const IdeProblem& problem : quillon::checkIde(m_prefix, ide, withIt).problems)
        if (problem.registration == index)
            reasons << QString::fromStdString(problem.text);
    // With no reason against it, the package is enabled without a question. If the user declines,
    // nothing is written.
    if (!reasons.isEmpty() &&
        !m_dialogs.confirmWarning(window(), QStringLiteral("Enable Package"),
                                  reasons.join(u'\n') + QStringLiteral("\n\nEnable the package anyway?")))
        return;
    const Status done = enableIdePackage(m_prefix, ide, *r);
    chooseIde(m_ideIndex + 1);
    raiseFailure(done);
}

void SystemPage::removeIdeRow()
{
    const IdeRegistration* r = currentRegistration();
    if (!r)
        return;
    const IdeInstallation& ide = m_ides[size_t(m_ideIndex)];
    // The three-argument form of arg replaces the markers in one pass, so a "%1" inside a
    // package's name is not taken for a marker.
    if (!m_dialogs.confirmWarning(
            window(), QStringLiteral("Remove Package"),
            QStringLiteral("Remove %1 from the %2 of %3?").arg(r->name, ideListName(r->list), ide.displayName())))
        return;
    const Status done = removeIdePackage(m_prefix, ide, *r);
    chooseIde(m_ideIndex + 1);
    raiseFailure(done);
}

void SystemPage::checkIde()
{
    if (m_ideIndex < 0)
        return;
    // Ends with the function, whichever way it is left. When the session does not let the work
    // start, the check is dropped before anything on the page has changed.
    std::optional<WorkScope> work;
    if (m_session) {
        work.emplace(*m_session, PackageSession::Work::IdeCheck, [this] { m_stopIdeCheck = true; });
        if (!work->started())
            return;
    }
    // A stop asked for during an earlier check would otherwise end this one at once.
    m_stopIdeCheck = false;
    // The events handled during the check can switch the page to another IDE. The index noted here
    // shows that, both to stop the check and to drop its report.
    const int shownIde = m_ideIndex;
    // Pending events are handled every few milliseconds, so that the window
    // answers while the check runs; the button says how far it got.
    QElapsedTimer clock;
    clock.start();
    qint64 eventsHandledAt = 0;
    IdeCheckCallbacks callbacks;
    callbacks.progress = [&](size_t done, size_t total) {
        // At least 30 ms lie between two updates, counted from the end of the last event handling,
        // so that slow events do not bring the next update forward. For 3 of 8 done the button
        // reads "Check 37%"; a total of 0 reads as 100.
        if (clock.elapsed() - eventsHandledAt < 30)
            return;
        IdeCheckBtn->setText(QStringLiteral("Check %1%").arg(total ? int(done * 100 / total) : 100));
        QApplication::processEvents();
        eventsHandledAt = clock.elapsed();
    };
    callbacks.cancelled = [this, shownIde] { return m_stopIdeCheck || m_ideIndex != shownIde; };
    IdeCheckReport report = quillon::checkIde(m_prefix, m_ides[size_t(shownIde)], m_idePackages, callbacks);
    IdeCheckBtn->setText(QStringLiteral("Check"));
    // The list now holds another IDE's registrations, to which the report's indexes do not belong.
    // If the check was stopped but the IDE is the same, the report it returned is shown.
    if (m_ideIndex != shownIde)
        return;
    m_ideCheck = std::move(report);
    showIdeLists();
}

} // namespace quillon::gui
