// Quillon: an inspector for Delphi packages.

#include "gui/MainWindow.h"
#include "gui/StartupOptions.h"
#include "gui/WindowState.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fputs(bytes.constData(), stream);
}

QString failureLine(const quillon::Failure& failure)
{
    return QString::fromStdString(failure.what);
}

} // namespace

int main(int argc, char** argv)
{
    using quillon::gui::SettingsFile;
    using quillon::gui::StartupOptions;
    // --help, --version and --reset-settings answer before the application
    // object exists: it needs a display, and they must work without one.
    const StartupOptions options = quillon::gui::parseStartupOptions(quillon::gui::commandLineArguments(argc, argv));
    const SettingsFile settings(SettingsFile::defaultPath());
    if (options.action == StartupOptions::Action::ResetSettings) {
        if (const quillon::Status removed = settings.remove(); !removed) {
            print(stderr, QStringLiteral("quillon: %1\n").arg(failureLine(removed.failure())));
            return 1;
        }
        return 0;
    }
    if (options.action != StartupOptions::Action::Run) {
        print(options.action == StartupOptions::Action::Error ? stderr : stdout, options.text);
        return options.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    // The installed desktop entry and icon name the window in task bars and
    // docks; run from the build tree, the theme has no such icon and the
    // window keeps the platform's default.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.quillon.Quillon"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quillon")));
    quillon::gui::MainWindow form(nullptr, quillon::WinePrefix::fromEnvironment());
    // The last run's size, page and folders; a settings file that cannot be
    // used is reported and the window opens as on a first start.
    if (const quillon::Status read = form.useSettings(settings); !read)
        print(stderr,
              QStringLiteral("quillon: %1; starting with the default settings\n").arg(failureLine(read.failure())));
    if (options.file)
        form.openAtStart(*options.file);
    form.show();
    return QApplication::exec();
}
