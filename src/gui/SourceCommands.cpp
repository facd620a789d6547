#include "gui/SourceCommands.h"

#include "platform/OpenWithProgram.h"
#include "util/FileNameText.h"
#include "util/PathText.h"
#include "util/SafeFile.h"

#include <QDir>
#include <QFileInfo>

#include <dirent.h>

namespace quillon::gui {

const DpkDialogSettings DPKSaveDialog = {
    "DPKSaveDialog", "Save Package Source File...", "Package Source (*.DPK)|*.DPK", "*.dpk", "dpk", true, false,
};

const DpkDialogSettings DCPOpenDialog = {
    "DCPOpenDialog", "Select Source DCP...", "Compiled Package (*.DCP)|*.DCP", "*.dcp", "dcp", false, true,
};

const DpkDialogSettings DPKOpenDialog = {
    "DPKOpenDialog", "", "Package Source (*.DPK)|*.dpk", "*.dpk", "", false, true,
};

std::string proposeDpkForDpl(const std::string& loadedFileName)
{
    return BaseFileName(loadedFileName) + ".DPK";
}

std::string proposeDcpForDcp(const std::string& loadedFileName)
{
    return BaseFileName(loadedFileName) + ".DCP";
}

std::string proposeDpkForDcp(const std::string& dcpFileName)
{
    return BaseFileName(dcpFileName) + ".DPK";
}

std::string dpkViewFileName(const std::string& loadedFileName)
{
    return BaseFileName(loadedFileName) + ".dpk";
}

std::optional<std::string> findViewFile(const std::string& viewFileName)
{
    if (fileExists(viewFileName))
        return viewFileName;
    // Compared as text that keeps every byte, so a byte outside UTF-8 only
    // ever equals itself.
    const QString wanted = fileNameText(viewFileName);
    DIR* dir = ::opendir(".");
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (found && name >= *found)
            continue;
        if (fileNameText(name).compare(wanted, Qt::CaseInsensitive) == 0 && fileExists(name))
            found = name;
    }
    ::closedir(dir);
    return found;
}

std::string locateQuestion(const std::string& viewFileName)
{
    return "File " + viewFileName + " not found. Would you locate it?";
}

std::string overwriteQuestion(const std::string& fileName)
{
    return fileName + " already exists.\nDo you want to replace it?";
}

std::string enterFolderOf(const std::string& chosenFile)
{
    const QFileInfo info(QString::fromUtf8(chosenFile));
    std::string absolute = info.absoluteFilePath().toStdString();
    QDir::setCurrent(info.absolutePath());
    return absolute;
}

bool openDpkInEditor(const std::string& fileName)
{
    return OpenWithProgram("notepad.exe", fileName, "", SW_SHOWNORMAL);
}

std::optional<std::string> DpkCommands::ask(const DpkDialogSettings& dialog, const std::string& proposal)
{
    auto chosen = m_host.askFile(dialog, proposal);
    if (!chosen || chosen->empty())
        return std::nullopt;
    return enterFolderOf(*chosen);
}

DpkCommandOutcome DpkCommands::open(const std::string& fileName)
{
    m_lastFile = fileName;
    return openDpkInEditor(fileName) ? DpkCommandOutcome::Opened : DpkCommandOutcome::NotOpened;
}

DpkCommandOutcome DpkCommands::DPKFromDPLBtnClick(const std::string& loadedFileName,
                                                  const std::function<DplSourceInputs()>& inputs)
{
    const auto target = ask(DPKSaveDialog, proposeDpkForDpl(loadedFileName));
    if (!target)
        return DpkCommandOutcome::Cancelled;
    // The text is complete before the file is touched.
    const std::string text = BuildDPKFromDPL(inputs());
    writeDpkFile(*target, text);
    m_lastFile = *target;
    return DpkCommandOutcome::Written;
}

DpkCommandOutcome DpkCommands::DPKFromDCPBtnClick(const std::string& loadedFileName, const std::string& dcpFileName)
{
    const auto dcp = ask(DCPOpenDialog, dcpFileName.empty() ? proposeDcpForDcp(loadedFileName) : dcpFileName);
    if (!dcp)
        return DpkCommandOutcome::Cancelled;
    const auto target = ask(DPKSaveDialog, proposeDpkForDcp(*dcp));
    if (!target)
        return DpkCommandOutcome::Cancelled;
    const std::string text = BuildDPKFromDCP(*dcp, *target);
    writeDpkFile(*target, text);
    m_lastFile = *target;
    return DpkCommandOutcome::Written;
}

DpkCommandOutcome DpkCommands::DPKViewBtnClick(const std::string& loadedFileName)
{
    // A name without folder: it refers to the current folder, which the
    // last dialog left at its file's folder.
    const std::string name = dpkViewFileName(loadedFileName);
    if (const auto found = findViewFile(name))
        return open(*found);
    if (!m_host.confirmWarning(locateQuestion(name)))
        return DpkCommandOutcome::Cancelled;
    const auto chosen = ask(DPKOpenDialog, m_dpkOpenFileName);
    if (!chosen)
        return DpkCommandOutcome::Cancelled;
    m_dpkOpenFileName = *chosen;
    return open(*chosen);
}

} // namespace quillon::gui
