#include "platform/TextEditor.h"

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

bool isTextEditor(const std::string& program)
{
    const QString p = QString::fromUtf8(program).toLower();
    return p == u"notepad.exe" || p == u"notepad";
}

} // namespace

ProcessStarter setProcessStarter(ProcessStarter s)
{
    ProcessStarter previous = starter();
    starter() = s ? std::move(s) : ProcessStarter(startDetached);
    return previous;
}

bool openWithProgram(const std::string& program, const std::string& parameters, const std::string& folder)
{
    const QString dir = QString::fromUtf8(folder);
    const QString param = QString::fromUtf8(parameters);
    if (!isTextEditor(program)) {
        const QStringList args = param.isEmpty() ? QStringList() : QStringList{param};
        return starter()(QString::fromUtf8(program), args, dir);
    }
    if (param.isEmpty())
        return false;
    // The opener may hand the file to an editor that runs elsewhere (a
    // running instance, a service), so it gets an absolute name; that also
    // keeps a name starting with "-" from reading as an option.
    const QString file = QDir(dir.isEmpty() ? QDir::currentPath() : dir).absoluteFilePath(param);
    if (starter()(QStringLiteral("xdg-open"), {file}, dir))
        return true;
    return starter()(QStringLiteral("gio"), {QStringLiteral("open"), file}, dir);
}

bool openInTextEditor(const std::string& path)
{
    return openWithProgram("notepad.exe", path, {});
}

} // namespace quillon
