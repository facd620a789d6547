#pragma once
// Opening a file in the user's text editor, or with another program. The
// program runs on its own: it is started detached and never waited for,
// and every argument is passed as one argument, never through a shell. The
// text editor is the desktop's default application for the file (xdg-open,
// else gio open).

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace quillon {

// Starts program with arguments in workingDirectory (empty: the current
// one) without waiting; true when it could be started.
using ProcessStarter =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;

// Replaces the way programs are started (tests answer through this) and
// returns the previous one. An empty starter restores the real one.
ProcessStarter setProcessStarter(ProcessStarter starter);

// Opens parameters (a file name, passed whole as one argument; nothing
// when empty) with program, in folder (empty: the current folder). The
// program "notepad.exe" (any case, with or without ".exe") stands for the
// user's text editor: the file is opened there, its name first made
// absolute against folder or the current folder, as the editor may be
// started elsewhere. Returns false when nothing could be started. Shows
// nothing either way.
bool openWithProgram(const std::string& program, const std::string& parameters, const std::string& folder);

// Opens the file path in the user's text editor; false when no editor could
// be started.
bool openInTextEditor(const std::string& path);

} // namespace quillon
