// Quillon: an inspector for Delphi packages.

#include "gui/MainWindow.h"
#include "gui/StartupOptions.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv)
{
    using quillon::gui::StartupOptions;
    // --help and --version answer before the application object exists:
    // it needs a display, and they must work without one.
    const StartupOptions options = quillon::gui::parseStartupOptions(quillon::gui::commandLineArguments(argc, argv));
    if (options.action != StartupOptions::Action::Run) {
        const QByteArray text = options.text.toLocal8Bit();
        std::fputs(text.constData(), options.action == StartupOptions::Action::Error ? stderr : stdout);
        return options.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    // The installed desktop entry and icon name the window in task bars and
    // docks; run from the build tree, the theme has no such icon and the
    // window keeps the platform's default.
    QGuiApplication::setDesktopFileName(QStringLiteral("quillon"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quillon")));
    quillon::gui::MainWindow form(nullptr, quillon::WinePrefix::fromEnvironment());
    if (options.file)
        form.openAtStart(*options.file);
    form.show();
    return QApplication::exec();
}
