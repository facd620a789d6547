// The package source commands of the General Info page: "View", "Extract
// from DPL" and "Extract from DCP". The commands themselves live in the
// core (dpk/DpkCommands.h); this file answers their dialogs through the
// window's dialogs and hands them what the pages hold.

#include "dpk/DpkCommands.h"
#include "gui/Dialogs.h"
#include "gui/SortedListBox.h"
#include "gui/TPackageForm.h"
#include "util/Codepage.h"
#include "util/FileNameText.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>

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

std::vector<std::string> listBytes(SortedListBox* box)
{
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(box->count()));
    for (int i = 0; i < box->count(); ++i) {
        const QVariant data = box->dataAt(i);
        if (data.typeId() == QMetaType::QByteArray) {
            const QByteArray b = data.toByteArray();
            out.emplace_back(b.constData(), static_cast<size_t>(b.size()));
        } else {
            out.push_back(toAnsi(box->textAt(i)));
        }
    }
    return out;
}

} // namespace

// What this page keeps: the commands, which remember the file that "View"
// chose last.
struct SourcePageState {
    explicit SourcePageState(TPackageForm& form) : host(form), commands(host) {}
    FormDpkHost host;
    DpkCommands commands;
};

template <>
void PageStateDeleter<SourcePageState>::operator()(SourcePageState* p) const
{
    delete p;
}

static DpkCommands& commandsOf(TPackageForm& form, PageState<SourcePageState>& state)
{
    if (!state)
        state.reset(new SourcePageState(form));
    return state->commands;
}

void TPackageForm::DPKViewBtnClick()
{
    commandsOf(*this, m_sourceState).DPKViewBtnClick(PackageModule->FileName);
}

void TPackageForm::DPKFromDPLBtnClick()
{
    commandsOf(*this, m_sourceState).DPKFromDPLBtnClick(PackageModule->FileName, [this] {
        if (ListingPending && PackageModule->Handle != 0)
            ShowNamesBtnClick();
        DplSourceInputs in;
        in.sourceFileName = PackageModule->FileName;
        in.baseAddress = PackageModule->BaseAddress;
        in.description = toAnsi(DescriptionEdit->text());
        in.designOnly = DesignCheck->isChecked();
        in.runOnly = RunTimeCheck->isChecked();
        in.neverBuild = RebNeverCheck->isChecked();
        in.requiredPackages = listBytes(RequireListBox);
        in.containedUnits = listBytes(ClassUnitListBox);
        return in;
    });
}

void TPackageForm::DPKFromDCPBtnClick()
{
    commandsOf(*this, m_sourceState).DPKFromDCPBtnClick(PackageModule->FileName);
}

} // namespace quillon::gui
