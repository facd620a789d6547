#pragma once
// The three package source commands of the General Info page without their
// widgets: the settings and proposals of the file dialogs, the texts asked,
// the folder the dialogs and "View" start from, and opening a source file with
// the desktop's application for it. The window supplies the dialogs through DpkCommandHost and shows what the
// commands throw in its error box; the texts and the writing of a file are
// the package source writer's (dpk/DpkWriter.h).

#include "dpk/DpkWriter.h"

#include <functional>
#include <optional>
#include <string>

namespace quillon::gui {

// One file dialog as the window states it.
// The filter of the dialogs that pick a package source to write or to name.
inline constexpr char kDpkFilter[] = "Package Source (*.DPK)|*.DPK";

struct DpkDialogSettings {
    const char* name;            // the component's name
    const char* title;           // empty: the system's own title
    const char* filter;          // "Shown|mask", as the window states it
    const char* initialFileName; // replaced by a proposal before use, except DPKOpenDialog's
    const char* defaultExt;      // appended when the user types no extension; no dot
    bool overwritePrompt;        // ask before replacing an existing file
    bool mustExist;              // the chosen file must exist
};

// The save dialog of both extraction commands.
extern const DpkDialogSettings DPKSaveDialog;
// The open dialog of "Extract from DCP".
extern const DpkDialogSettings DCPOpenDialog;
// The open dialog of "View"; it starts from the file chosen last.
extern const DpkDialogSettings DPKOpenDialog;

// Proposals: the name without folder and extension of ...
// ... the loaded module's file, with ".DPK" (save dialog, "Extract from DPL");
std::string proposeDpkForDpl(const std::string& loadedFileName);
// ... the loaded module's file, with ".DCP" (".DCP" alone when none is loaded);
std::string proposeDcpForDcp(const std::string& loadedFileName);
// ... the chosen compiled package, with ".DPK" (save dialog, "Extract from DCP");
std::string proposeDpkForDcp(const std::string& dcpFileName);
// ... the loaded module's file, with ".dpk": the file "View" looks for in the
// folder of the file chosen last.
std::string dpkViewFileName(const std::string& loadedFileName);

// The file "View" opens for that name in folder (empty: the process's
// current folder, and the names given are relative): the name itself, else
// an entry there equal to it ignoring letter case (the save dialog proposes
// "DemoPkg.DPK", "View" asks for "DemoPkg.dpk"), the first in byte order
// when there are several. Folders don't count. Bytes that are not UTF-8
// must match exactly. nullopt when there is no such file.
std::optional<std::string> findViewFile(const std::string& folder, const std::string& viewFileName);

// The warning "View" shows when that file is not there (OK and Cancel).
std::string locateQuestion(const std::string& viewFileName);
// What a save dialog with overwritePrompt asks before replacing a file.
std::string overwriteQuestion(const std::string& fileName);

// Opens a package source with the desktop's default application for it
// (the user's editor); false when none could be started (nothing is shown).
bool openDpkInEditor(const std::string& fileName);

// The window's side of the commands.
class DpkCommandHost {
public:
    virtual ~DpkCommandHost() = default;
    // Runs the dialog with the proposed file name, starting in folder (the
    // folder of the file chosen last; empty before the first choice); the
    // chosen file, or nothing when the user cancels. A dialog with
    // overwritePrompt asks overwriteQuestion before accepting an existing
    // file.
    virtual std::optional<std::string> askFile(const DpkDialogSettings& dialog, const std::string& proposal,
                                               const std::string& folder) = 0;
    // The warning with OK and Cancel; true for OK.
    virtual bool confirmWarning(const std::string& text) = 0;
};

enum class DpkCommandOutcome {
    Cancelled, // a dialog or the warning was not answered: nothing happened
    Written,   // a package source file was written
    Opened,    // the editor was started
    NotOpened, // no editor could be started
};

// The three commands. Their state: the folder of the file chosen last in
// any of their dialogs, where the next dialog starts and "View" looks (the
// process's current folder is never changed), and the file chosen last in
// DPKOpenDialog, which its next use starts from. Failures (reading, writing)
// are thrown as quillon::Error; no file is written then.
class DpkCommands {
public:
    explicit DpkCommands(DpkCommandHost& host) : m_host(host) {}

    // "Extract from DPL". inputs is asked only after the save dialog was
    // answered; it is where the window runs the pending listing pass and
    // reads its pages.
    DpkCommandOutcome extractFromPackage(const std::string& loadedFileName,
                                         const std::function<DplSourceInputs()>& inputs);
    // "Extract from DCP"; works with or without a loaded package. A
    // dcpFileName that is not empty is what the open dialog proposes, in
    // place of the name made from the loaded module's.
    DpkCommandOutcome extractFromDcp(const std::string& loadedFileName, const std::string& dcpFileName = {});
    // "View".
    DpkCommandOutcome viewSource(const std::string& loadedFileName);

    // The last file written or opened.
    const std::string& lastFile() const { return m_lastFile; }

private:
    std::optional<std::string> ask(const DpkDialogSettings& dialog, const std::string& proposal);
    DpkCommandOutcome open(const std::string& fileName);

    DpkCommandHost& m_host;
    std::string m_folder; // absolute; empty before the first choice
    std::string m_dpkOpenFileName = DPKOpenDialog.initialFileName;
    std::string m_lastFile;
};

} // namespace quillon::gui
