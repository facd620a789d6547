#pragma once
// Opening a file with another program, the way a Windows program hands a
// file to the shell. The program runs on its own: it is started detached
// and never waited for, and every argument is passed as one argument, never
// through a shell.
//
// "notepad.exe" stands for the user's text editor: the file goes to the
// desktop's default application for it (xdg-open, else gio open).

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace quillon {

constexpr int SW_SHOWNORMAL = 1;

// Starts program with arguments in workingDirectory (empty: the current
// one) without waiting; true when it could be started.
using ProcessStarter =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingDirectory)>;

// Replaces the way programs are started (tests answer through this) and
// returns the previous one. An empty starter restores the real one.
ProcessStarter setProcessStarter(ProcessStarter starter);

// Opens parameters (a file name, passed whole as one argument; nothing
// when empty) with program, in folder (empty: the current folder). For
// "notepad.exe" (any case, with or without ".exe") the file is opened in
// the user's text editor; its name is first made absolute against folder or
// the current folder, as the editor may be started elsewhere. showCommand
// is accepted for the callers' sake; window placement is the desktop's.
// Returns false when nothing could be started. Shows nothing either way.
bool OpenWithProgram(const std::string& program, const std::string& parameters, const std::string& folder,
                     int showCommand);

} // namespace quillon
