// Subcommands of `ictag`. Each command file registers itself with a static
// CommandRegistration; main() dispatches on the first argument.
#pragma once

#include <vector>

namespace ictag::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;  // the form was refused or a confirmation declined
inline constexpr int kExitUsage = 2;    // usage error, or a text that code page 932 cannot hold
inline constexpr int kExitDevice = 3;   // no reader, no card, or the card did not take the data
inline constexpr int kExitDecodeFaults = 4;  // a tag image decoded, but with faults
inline constexpr int kExitInterrupted = 130; // stopped at once by a second Ctrl-C

struct Command {
    const char* name;
    const char* summary;
    // argv[0] is the command name; returns the exit status.
    int (*run)(int argc, char** argv);
};

const std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

}  // namespace ictag::cli
