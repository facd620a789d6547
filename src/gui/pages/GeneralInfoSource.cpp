// The package source commands of the General Info page: "View", "Extract
// from DPL" and "Extract from DCP". The commands and their dialog settings
// are in gui/SourceCommands.h; this file answers their dialogs through the
// window's dialogs and hands them the loaded package as the pages show it.

#include "dpk/DpkWriter.h"
#include "gui/Dialogs.h"
#include "gui/Guarded.h"
#include "gui/PackageSession.h"
#include "gui/SourceCommands.h"
#include "gui/pages/GeneralInfoPage.h"
#include "util/FileNameText.h"

#include <QFileInfo>
#include <QPushButton>

#include <utility>

namespace quillon::gui {

namespace {

class FormDpkHost : public DpkCommandHost {
public:
    FormDpkHost(QWidget& page, Dialogs& dialogs) : m_page(page), m_dialogs(dialogs) {}

    std::optional<std::string> askFile(const DpkDialogSettings& dialog, const std::string& proposal,
                                       const std::string& folder) override
    {
        FileDialogRequest r;
        r.title = QString::fromUtf8(dialog.title);
        r.filter = QString::fromUtf8(dialog.filter);
        // Bytes of the loaded package's name that are not UTF-8 are shown
        // in the ANSI code page rather than as U+FFFD.
        r.fileName = readableFileName(proposal);
        r.defaultExt = QString::fromUtf8(dialog.defaultExt);
        r.mustExist = dialog.mustExist;
        // Each dialog starts, in a later run, where its last choice was.
        r.folderKey = QString::fromUtf8(dialog.name);
        // An absolute proposal opens in its own folder, any other in the
        // folder of the file chosen last.
        r.initialDir = QFileInfo(r.fileName).isAbsolute() ? QFileInfo(r.fileName).absolutePath() : fileNameText(folder);
        for (;;) {
            const bool save = dialog.overwritePrompt;
            const auto chosen = save ? m_dialogs.saveFile(m_page.window(), r) : m_dialogs.openFile(m_page.window(), r);
            if (!chosen)
                return std::nullopt;
            QString name = *chosen;
            // The default extension goes on a name typed without one.
            if (!r.defaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
                name += QLatin1Char('.') + r.defaultExt;
            if (save && QFileInfo::exists(name) &&
                !m_dialogs.confirmWarning(m_page.window(), r.title,
                                          QString::fromStdString(overwriteQuestion(name.toStdString())))) {
                // Back to the dialog, as a save dialog does.
                r.fileName = name;
                continue;
            }
            return name.toStdString();
        }
    }

    bool confirmWarning(const std::string& text) override
    {
        return m_dialogs.confirmWarning(m_page.window(), QStringLiteral("Quillon"), QString::fromStdString(text));
    }

private:
    QWidget& m_page;
    Dialogs& m_dialogs;
};

} // namespace

// The commands, which remember the file that "View" chose last.
struct SourceCommands {
    SourceCommands(QWidget& page, Dialogs& dialogs) : host(page, dialogs), commands(host) {}
    FormDpkHost host;
    DpkCommands commands;
};

GeneralInfoPage::~GeneralInfoPage() = default;

static DpkCommands& commandsOf(QWidget& page, Dialogs& dialogs, std::shared_ptr<SourceCommands>& state)
{
    if (!state)
        state = std::make_shared<SourceCommands>(page, dialogs);
    return state->commands;
}

void GeneralInfoPage::viewSource()
{
    commandsOf(*this, m_dialogs, m_source).viewSource(m_session.fileName());
}

void GeneralInfoPage::extractFromPackage()
{
    commandsOf(*this, m_dialogs, m_source).extractFromPackage(m_session.fileName(), [this] {
        if (m_session.listingPending() && m_session.package())
            emit listingRequested();
        // The loaded snapshot: its description, lists and flags (empty
        // after a load that failed before them), the name of the last load,
        // and the base address as the last load that read the export
        // directory left it.
        const std::shared_ptr<const LoadedPackage> package = m_session.package();
        DplSourceInputs in =
            package ? dplSourceInputs(*package, requiredPackageLookup(*package, m_prefix)) : DplSourceInputs{};
        in.sourceFileName = m_session.fileName();
        in.baseAddress = m_session.baseAddress();
        return in;
    });
}

void GeneralInfoPage::extractFromDcp()
{
    // A compiled package handed over from outside is proposed once.
    const std::string proposal = std::exchange(m_dcpProposal, std::string());
    DPKFromDCPBtn->setToolTip(QString());
    commandsOf(*this, m_dialogs, m_source).extractFromDcp(m_session.fileName(), proposal);
}

} // namespace quillon::gui
