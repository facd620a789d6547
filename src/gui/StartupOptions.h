#pragma once
// The program's command line: "quillon [FILE]", with --help, --version and
// --reset-settings. Read before the application object exists, since that
// needs a display and the three options must work without one.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillon::gui {

struct StartupOptions {
    enum class Action {
        Run,           // open the window, with file when one was given
        Help,          // print text on stdout and end with 0
        Version,       // print text on stdout and end with 0
        ResetSettings, // remove the settings file and end
        Error,         // print text on stderr and end with exitCode
    };
    Action action = Action::Run;
    std::optional<QString> file;
    QString text;
    int exitCode = 0;
};

// The version that --version prints (the project's, as the package and the
// AppStream release state it).
QString programVersion();

// arguments: the whole command line, the program's own name first.
StartupOptions parseStartupOptions(const QStringList& arguments);

// The command line as texts that keep every byte of a file name
// (util/FileNameText.h), which QCoreApplication::arguments() would not.
QStringList commandLineArguments(int argc, const char* const* argv);

} // namespace quillon::gui
