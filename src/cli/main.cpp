// quillon-cli: the facts that Quillon's window shows, for scripts.

#include "cli/Command.h"
#include "util/Error.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace quillon::cli {

std::vector<Command>& commandTable()
{
    // A static inside the function is built on first use, so a registrar in another source file
    // can ask for the table during static initialisation, whatever order the files are initialised
    // in.
    static std::vector<Command> table;
    return table;
}

} // namespace quillon::cli

using namespace quillon::cli;

static void printHelp(FILE* to)
{
    std::fprintf(to, "Usage: quillon-cli COMMAND [OPTIONS] ARGS...\n\n"
                     "Inspect Delphi packages without loading them.\n\nCommands:\n");
    // The sort works on a copy. Registration order depends on the order of static initialisation
    // across files, so sorting by name keeps the help text stable.
    auto table = commandTable();
    std::sort(table.begin(), table.end(),
              [](const Command& a, const Command& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Command& c : table)
        std::fprintf(to, "  %-40s %s\n", c.usage, c.summary);
    std::fprintf(to, "\n  --help                                   show this text\n"
                     "  --version                                show the version\n");
}

int main(int argc, char** argv)
{
    // Locale-aware comparisons and the user's date formats come from Qt.
    QCoreApplication app(argc, argv);
    // From here std::cout and stdio buffer separately, and commands use both, hence the explicit
    // flushes around the command's end.
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        printHelp(stderr);
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        printHelp(stdout);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("quillon-cli %s\n", QUILLON_VERSION);
        return 0;
    }
    for (const Command& c : commandTable()) {
        if (cmd != c.name)
            continue;
        // The program name and the command are dropped: "units --json a.dcp" passes "--json" and
        // "a.dcp".
        std::vector<std::string> args(argv + 2, argv + argc);
        // A --help anywhere among the arguments wins before the command runs or checks the others.
        if (std::find(args.begin(), args.end(), "--help") != args.end()) {
            std::printf("Usage: quillon-cli %s\n%s\n", c.usage, c.summary);
            return 0;
        }
        try {
            // Building the context inside the try lets an Error thrown there be reported like one
            // from the command.
            const CommandContext context{quillon::WinePrefix::fromEnvironment()};
            const int rc = c.run(args, context);
            std::cout.flush();
            return rc;
        } catch (const quillon::Error& e) {
            // Output already produced goes out before the error message.
            std::cout.flush();
            std::fprintf(stderr, "%s\n", quillon::errorBoxText(e.what()).c_str());
            return 1;
        } catch (const UsageError& e) {
            std::fprintf(stderr, "quillon-cli %s: %s\nUsage: quillon-cli %s\n", c.name, e.message.c_str(), c.usage);
            return 2;
        }
    }
    // Only a command name that matches no entry exactly, letter case included, gets here.
    std::fprintf(stderr, "quillon-cli: unknown command '%s'\n", cmd.c_str());
    printHelp(stderr);
    return 2;
}
