/*
 * Runs the extract and view commands as chains of dialogs, each of which can end the command as
 * Cancelled. Answers pass through ask(), which makes the path absolute and stores its folder; the
 * next dialog starts there, and viewSource() searches there before it asks anything. The
 * extractions build the whole text before they write it and throw Error on failure.
 */
#include "gui/SourceCommands.h"

#include "platform/DesktopLauncher.h"
#include "util/Error.h"
#include "util/FileNameText.h"
#include "util/PathText.h"
#include "util/SafeFile.h"

#include <QFileInfo>

#include <dirent.h>

namespace quillon::gui {

const DpkDialogSettings DPKSaveDialog = {
    "DPKSaveDialog", "Save Package Source File...", kDpkFilter, "*.dpk", "dpk", true, false,
};

const DpkDialogSettings DCPOpenDialog = {
    "DCPOpenDialog", "Select Source DCP...", "Compiled Package (*.DCP)|*.DCP", "*.dcp", "dcp", false, true,
};

const DpkDialogSettings DPKOpenDialog = {
    "DPKOpenDialog", "", "Package Source (*.DPK)|*.dpk", "*.dpk", "", false, true,
};

std::string proposeDpkForDpl(const std::string& loadedFileName)
{
    return baseFileName(loadedFileName) + ".DPK";
}

std::string proposeDcpForDcp(const std::string& loadedFileName)
{
    return baseFileName(loadedFileName) + ".DCP";
}

std::string proposeDpkForDcp(const std::string& dcpFileName)
{
    return baseFileName(dcpFileName) + ".DPK";
}

std::string dpkViewFileName(const std::string& loadedFileName)
{
    return baseFileName(loadedFileName) + ".dpk";
}

std::optional<std::string> findViewFile(const std::string& folder, const std::string& viewFileName)
{
    // An empty folder gives an empty prefix, so the result stays relative; "/src" and "Demo.dpk"
    // give "/src/Demo.dpk".
    const std::string prefix = folder.empty() ? std::string() : folder + '/';
    if (fileExists(prefix + viewFileName))
        return prefix + viewFileName;
    // Compared as text that keeps every byte, so a byte outside UTF-8 only
    // ever equals itself.
    const QString wanted = fileNameText(viewFileName);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    // A folder that cannot be opened counts as one without a match, not as an error.
    if (!dir)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // readdir() returns entries in no set order, so the smallest match so far is kept. With
        // demo.DPK and Demo.DPK the second wins, since 'D' sorts before 'd'. A name that cannot
        // win skips the file check.
        if (found && name >= *found)
            continue;
        if (fileNameText(name).compare(wanted, Qt::CaseInsensitive) == 0 && fileExists(prefix + name))
            found = name;
    }
    ::closedir(dir);
    if (found)
        return prefix + *found;
    return std::nullopt;
}

std::string locateQuestion(const std::string& viewFileName)
{
    return "File " + viewFileName + " not found. Would you locate it?";
}

std::string overwriteQuestion(const std::string& fileName)
{
    return fileName + " already exists.\nDo you want to replace it?";
}

bool openDpkInEditor(const std::string& fileName)
{
    return openWithDesktop(fileName);
}

std::optional<std::string> DpkCommands::ask(const DpkDialogSettings& dialog, const std::string& proposal)
{
    auto chosen = m_host.askFile(dialog, proposal, m_folder);
    // An empty name counts as cancelling, and the stored folder stays as it was.
    if (!chosen || chosen->empty())
        return std::nullopt;
    // Made absolute, so that it names the same file whatever comes later;
    // its folder is where the next dialog starts and "View" looks.
    const QFileInfo info(QString::fromUtf8(*chosen));
    // Stored even when the command is cancelled later: after /lib/Demo.dcp is chosen, the next
    // dialog starts in /lib whether or not anything was written.
    m_folder = info.absolutePath().toStdString();
    return info.absoluteFilePath().toStdString();
}

DpkCommandOutcome DpkCommands::open(const std::string& fileName)
{
    // Set before the editor is tried, so lastFile() names this file even when the outcome is
    // NotOpened.
    m_lastFile = fileName;
    return openDpkInEditor(fileName) ? DpkCommandOutcome::Opened : DpkCommandOutcome::NotOpened;
}

DpkCommandOutcome DpkCommands::extractFromPackage(const std::string& loadedFileName,
                                                  const std::function<DplSourceInputs()>& inputs)
{
    const auto target = ask(DPKSaveDialog, proposeDpkForDpl(loadedFileName));
    if (!target)
        return DpkCommandOutcome::Cancelled;
    // The text is complete before the file is touched.
    const std::string text = buildDpkFromPackage(inputs());
    if (Status written = writeDpkFile(*target, text); !written)
        throw Error(written.failure());
    // Reached only after a successful write; a throw above leaves the previous lastFile() in
    // place.
    m_lastFile = *target;
    return DpkCommandOutcome::Written;
}

DpkCommandOutcome DpkCommands::extractFromDcp(const std::string& loadedFileName, const std::string& dcpFileName)
{
    const auto dcp = ask(DCPOpenDialog, dcpFileName.empty() ? proposeDcpForDcp(loadedFileName) : dcpFileName);
    if (!dcp)
        return DpkCommandOutcome::Cancelled;
    // ask() has just stored the compiled package's folder, so this dialog starts beside it.
    const auto target = ask(DPKSaveDialog, proposeDpkForDcp(*dcp));
    if (!target)
        return DpkCommandOutcome::Cancelled;
    const Result<std::string> text = buildDpkFromDcp(*dcp, *target);
    if (!text)
        throw Error(withCompiledPackageMessage(text.failure()));
    if (Status written = writeDpkFile(*target, *text); !written)
        throw Error(written.failure());
    m_lastFile = *target;
    return DpkCommandOutcome::Written;
}

DpkCommandOutcome DpkCommands::viewSource(const std::string& loadedFileName)
{
    // Looked for in the folder of the file chosen last.
    const std::string name = dpkViewFileName(loadedFileName);
    // Before the first choice m_folder is empty, and the search runs in the process's current
    // folder.
    if (const auto found = findViewFile(m_folder, name))
        return open(*found);
    if (!m_host.confirmWarning(locateQuestion(name)))
        return DpkCommandOutcome::Cancelled;
    const auto chosen = ask(DPKOpenDialog, m_dpkOpenFileName);
    if (!chosen)
        return DpkCommandOutcome::Cancelled;
    // Kept as the next proposal even when the editor does not start. On a cancel the older value
    // stays.
    m_dpkOpenFileName = *chosen;
    return open(*chosen);
}

} // namespace quillon::gui
