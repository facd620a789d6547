#pragma once
// quillon-cli run as a process, as scripts run it: its exit status and both
// outputs. Each test program names the tool's path as QUILLON_CLI.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace quillon::test {

struct CliRun {
    int exitCode = -1; // -1: it did not finish within 30 s
    QByteArray out;
    QByteArray err;
};

// Runs the tool with args, its environment the test's own with these
// variables set (WINEPREFIX, QUILLON_CODEPAGE, ...).
inline CliRun runCliWith(const QStringList& args, const std::vector<std::pair<QString, QString>>& environment = {})
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(name, value);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(QUILLON_CLI), args);
    if (!cli.waitForFinished(30000))
        return {};
    return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError()};
}

} // namespace quillon::test
