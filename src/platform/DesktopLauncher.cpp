#include "platform/DesktopLauncher.h"

#include <QDir>
#include <QProcess>

namespace quillon {

namespace {

bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

ProcessStarter& starter()
{
    static ProcessStarter s = startDetached;
    return s;
}

} // namespace

ProcessStarter setProcessStarter(ProcessStarter s)
{
    ProcessStarter previous = starter();
    starter() = s ? std::move(s) : ProcessStarter(startDetached);
    return previous;
}

bool startProgram(const std::string& program, const std::string& argument, const std::string& folder)
{
    const QString arg = QString::fromUtf8(argument);
    const QStringList args = arg.isEmpty() ? QStringList() : QStringList{arg};
    return starter()(QString::fromUtf8(program), args, QString::fromUtf8(folder));
}

bool openWithDesktop(const std::string& path, const std::string& folder)
{
    const QString dir = QString::fromUtf8(folder);
    const QString name = QString::fromUtf8(path);
    if (name.isEmpty())
        return false;
    // The opener may hand the file to an application that runs elsewhere (a
    // running instance, a service), so it gets an absolute name; that also
    // keeps a name starting with "-" from reading as an option.
    const QString file = QDir(dir.isEmpty() ? QDir::currentPath() : dir).absoluteFilePath(name);
    if (starter()(QStringLiteral("xdg-open"), {file}, dir))
        return true;
    return starter()(QStringLiteral("gio"), {QStringLiteral("open"), file}, dir);
}

} // namespace quillon
