// The package source commands of the General Info page: "View", "Extract
// from DPL" and "Extract from DCP". The commands and their dialog settings
// are in gui/SourceCommands.h; this file answers their dialogs through the
// window's dialogs and hands them the loaded package as the pages show it.

#include "dpk/DpkWriter.h"
#include "gui/Dialogs.h"
#include "gui/SourceCommands.h"
#include "gui/TPackageForm.h"
#include "gui/pages/GeneralInfoPage.h"
#include "util/FileNameText.h"

#include <QFileInfo>
#include <QPushButton>

#include <utility>

namespace quillon::gui {

namespace {

class FormDpkHost : public DpkCommandHost {
public:
    explicit FormDpkHost(TPackageForm& form) : m_form(form) {}

    std::optional<std::string> askFile(const DpkDialogSettings& dialog, const std::string& proposal) override
    {
        FileDialogRequest r;
        r.title = QString::fromUtf8(dialog.title);
        r.filter = QString::fromUtf8(dialog.filter);
        // Bytes of the loaded package's name that are not UTF-8 are shown
        // in the ANSI code page rather than as U+FFFD.
        r.fileName = readableFileName(proposal);
        r.defaultExt = QString::fromUtf8(dialog.defaultExt);
        r.mustExist = dialog.mustExist;
        r.initialDir = QFileInfo(r.fileName).isAbsolute() ? QFileInfo(r.fileName).absolutePath() : QString();
        for (;;) {
            const bool save = dialog.overwritePrompt;
            const auto chosen = save ? m_form.dialogs().saveFile(&m_form, r) : m_form.dialogs().openFile(&m_form, r);
            if (!chosen)
                return std::nullopt;
            QString name = *chosen;
            // The default extension goes on a name typed without one.
            if (!r.defaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
                name += QLatin1Char('.') + r.defaultExt;
            if (save && QFileInfo::exists(name) &&
                !m_form.dialogs().confirmWarning(&m_form, r.title,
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
        return m_form.dialogs().confirmWarning(&m_form, QStringLiteral("Quillon"), QString::fromStdString(text));
    }

private:
    TPackageForm& m_form;
};

} // namespace

// The commands, which remember the file that "View" chose last.
struct SourceCommands {
    explicit SourceCommands(TPackageForm& form) : host(form), commands(host) {}
    FormDpkHost host;
    DpkCommands commands;
};

GeneralInfoPage::~GeneralInfoPage() = default;

static DpkCommands& commandsOf(TPackageForm& form, std::shared_ptr<SourceCommands>& state)
{
    if (!state)
        state = std::make_shared<SourceCommands>(form);
    return state->commands;
}

void GeneralInfoPage::DPKViewBtnClick()
{
    commandsOf(m_form, m_source).DPKViewBtnClick(m_form.PackageFileName);
}

void GeneralInfoPage::DPKFromDPLBtnClick()
{
    commandsOf(m_form, m_source).DPKFromDPLBtnClick(m_form.PackageFileName, [this] {
        if (m_form.ListingPending && m_form.Package)
            m_form.ShowNamesBtnClick();
        // What the pages show of the loaded package: the snapshot's lists
        // and flags (empty after a load that failed before them), the name
        // of the last load, the description shown, and the base address as
        // the last load that read the export directory left it.
        DplSourceInputs in = m_form.Package ? dplSourceInputs(*m_form.Package) : DplSourceInputs{};
        in.sourceFileName = m_form.PackageFileName;
        in.baseAddress = m_form.BaseAddress;
        in.description = in.encoding == DpkText::Utf8 ? m_descriptionText : m_description;
        return in;
    });
}

void GeneralInfoPage::DPKFromDCPBtnClick()
{
    // A compiled package handed over from outside is proposed once.
    const std::string proposal = std::exchange(m_dcpProposal, std::string());
    DPKFromDCPBtn->setToolTip(QString());
    commandsOf(m_form, m_source).DPKFromDCPBtnClick(m_form.PackageFileName, proposal);
}

} // namespace quillon::gui
