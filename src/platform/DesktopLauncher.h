#pragma once
// Starting other programs from Quillon: a named program, or the desktop's
// default application for a file (xdg-open, else gio open), which is how a
// package source is shown for editing. The program runs on its own: it is
// started detached and never waited for, and every argument is passed as
// one argument, never through a shell.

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

// Starts program with argument (passed whole as one argument; none when
// empty) in folder (empty: the current folder). False when it could not be
// started.
bool startProgram(const std::string& program, const std::string& argument, const std::string& folder);

// Opens the file path with the desktop's default application for it, its
// name first made absolute against folder (empty: the current folder), as
// that application may run elsewhere. False when path is empty or no opener
// could be started. Shows nothing either way.
bool openWithDesktop(const std::string& path, const std::string& folder = {});

} // namespace quillon
