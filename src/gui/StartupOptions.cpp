/*
 * Turns the command line into a StartupOptions value that tells the caller what to do next;
 * nothing is printed or ended here. parseStartupOptions() declares the options, parses, and then
 * decides in a fixed order: parse error, help, version, settings reset, and last the normal run
 * with at most one file. Problems go through failure(), which builds a finished message and sets
 * exit code 2.
 */
#include "gui/StartupOptions.h"

#include "util/FileNameText.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <cstring>

#ifndef QUILLON_VERSION
// Lets the file compile when the build passes no version; --version then prints "quillon unknown".
#define QUILLON_VERSION "unknown"
#endif

namespace quillon::gui {

namespace {

const char* const kProgram = "quillon";

// The parser's own help text needs the application object; this one is
// written out from the same option list.
QString helpText(const QList<QCommandLineOption>& options)
{
    struct Line {
        QString names;
        QString description;
    };
    QList<Line> lines;
    for (const QCommandLineOption& o : options) {
        QStringList names;
        // One-letter names take one dash and longer ones two, so h and help become "-h, --help".
        for (const QString& n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        lines.append({names.join(QStringLiteral(", ")), o.description()});
    }
    const Line file{QStringLiteral("FILE"),
                    QStringLiteral("A package or other module to load (.bpl, .dpl, .dll, .exe), or a\n"
                                   "compiled package (.dcp) or unit (.dcu) to show on the Units page\n"
                                   "(a compiled package is also what \"Extract from DCP\" proposes).")};
    // Starting from FILE's width puts the descriptions of both sections in the same column.
    qsizetype width = file.names.size();
    for (const Line& l : lines)
        width = std::max(width, l.names.size());
    auto row = [width](const Line& l) {
        // The 4 is the two spaces before the names plus the two after them. With --reset-settings
        // as the widest name, 16 characters, continuation lines start after 20 spaces.
        const QString indent(width + 4, QLatin1Char(' '));
        QString description = l.description;
        description.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        return QStringLiteral("  ") + l.names.leftJustified(width) + QStringLiteral("  ") + description +
               QLatin1Char('\n');
    };
    QString text = QStringLiteral("Usage: %1 [options] [FILE]\n").arg(QLatin1String(kProgram));
    text += QStringLiteral("Inspects Delphi packages: their units, classes, exports and sources.\n\nOptions:\n");
    for (const Line& l : lines)
        text += row(l);
    text += QStringLiteral("\nArguments:\n") + row(file);
    return text;
}

StartupOptions failure(const QString& message)
{
    StartupOptions o;
    o.action = StartupOptions::Action::Error;
    o.exitCode = 2;
    // Both texts go into one arg() call, which fills the places in a single pass. A "%1" inside
    // the message, which may quote what the user typed, is therefore left as it is.
    o.text = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(QLatin1String(kProgram), message);
    return o;
}

} // namespace

StartupOptions parseStartupOptions(const QStringList& arguments)
{
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays this help and exits."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Displays the version and exits."));
    const QCommandLineOption resetSettings(
        QStringLiteral("reset-settings"),
        QStringLiteral(
            "Forgets the window's size, page, folders and recent packages\n(removes the settings file) and exits."));
    QCommandLineParser parser;
    // Qt's own options are written with one dash (-platform offscreen,
    // -style fusion); the application object takes them out of the command
    // line later, so here they are only let through.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(resetSettings);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "style", "stylesheet", "session", "display", "geometry", "title", "name", "qmljsdebugger"}) {
        // The value name makes the parser take the next argument as the option's value. Without
        // it, "-platform offscreen" would leave "offscreen" behind as the FILE.
        QCommandLineOption qtOption(QLatin1String(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    // These take no value, so in "-reverse a.bpl" the second word is still the file.
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtOption{QLatin1String(name)};
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The file to open."), QStringLiteral("[FILE]"));
    // parse() returns false on an unknown option or a missing value, where process() would end the
    // program itself.
    if (!parser.parse(arguments))
        return failure(parser.errorText());

    StartupOptions o;
    // Help is tested first, so it wins over --version, and both ignore any file given.
    if (parser.isSet(help)) {
        o.action = StartupOptions::Action::Help;
        // Only the program's own three options are passed on, which keeps Qt's out of the text.
        o.text = helpText({help, version, resetSettings});
        return o;
    }
    if (parser.isSet(version)) {
        o.action = StartupOptions::Action::Version;
        o.text = QStringLiteral("%1 %2\n").arg(QLatin1String(kProgram), programVersion());
        return o;
    }
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(resetSettings)) {
        // A file here is an error, not ignored: "--reset-settings a.bpl" ends with code 2 and no
        // reset is requested.
        if (!files.isEmpty())
            return failure(QStringLiteral("--reset-settings takes no file"));
        o.action = StartupOptions::Action::ResetSettings;
        return o;
    }
    if (files.size() > 1)
        return failure(QStringLiteral("one file at most, %1 given").arg(files.size()));
    // An empty argument counts towards the limit of one but leaves file unset, so the program
    // starts as if none had been given.
    if (!files.isEmpty() && !files.first().isEmpty())
        o.file = files.first();
    return o;
}

QString programVersion()
{
    // QStringLiteral takes a literal only, so the build must define QUILLON_VERSION with its
    // quotes.
    return QStringLiteral(QUILLON_VERSION);
}

QStringList commandLineArguments(int argc, const char* const* argv)
{
    QStringList out;
    // argv[0] is kept because the parser skips the first element as the program's name.
    for (int i = 0; i < argc; ++i)
        out << fileNameText(std::string_view(argv[i], std::strlen(argv[i])));
    return out;
}

} // namespace quillon::gui
