#pragma once
// The command table of quillon-cli. Each command lives in its own source file
// and adds itself with a static CommandRegistrar.

#include "package/LoadedPackage.h"
#include "platform/WinePrefix.h"

#include <string>
#include <vector>

namespace quillon::cli {

// What every command is given besides its arguments, made once by main.
struct CommandContext {
    // The Wine prefix of the IDE's settings and system folder: $WINEPREFIX,
    // else ~/.wine.
    WinePrefix prefix;
};

struct Command {
    const char* name;
    const char* usage;   // e.g. "info [--json] FILE"
    const char* summary; // one line for --help
    // Gets the arguments after the command name; returns the exit code.
    // Failures are thrown as quillon::Error; main prints them and exits 1.
    int (*run)(const std::vector<std::string>& args, const CommandContext& context);
};

std::vector<Command>& commandTable();

struct CommandRegistrar {
    explicit CommandRegistrar(Command c) { commandTable().push_back(c); }
};

// Loads path as the window loads it; a failure ends the command (thrown as
// quillon::Error, which main prints).
std::shared_ptr<const LoadedPackage> loadPackage(const std::string& path);

// Thrown for wrong arguments; main prints the usage of the command.
struct UsageError {
    std::string message;
};

} // namespace quillon::cli
