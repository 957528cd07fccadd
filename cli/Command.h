// Subcommands of `ictag`: one table of them in cli/Commands.cpp; main()
// dispatches on the first argument.
#pragma once

#include <span>

#include "platform/StopHandler.h"

namespace ictag::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;       // the form was refused or a confirmation declined
inline constexpr int kExitUsage = 2;         // usage error, or a text that code page 932 cannot hold
inline constexpr int kExitDevice = 3;        // no reader, no card, or the card did not take the data
inline constexpr int kExitDecodeFaults = 4;  // a tag image decoded, but with faults
// Stopped at once by a second Ctrl-C: the status that SIGINT ends a process with.
inline constexpr int kExitInterrupted = 128 + kStopInterrupt;

struct Command {
    const char* name;
    const char* summary;
    // argv[0] is the command name; returns the exit status.
    int (*run)(int argc, char** argv);
};

// The commands, in the order of their names.
std::span<const Command> Commands();

// What each command runs, from the file of that command.
int RunDecode(int argc, char** argv);  // DecodeCommand.cpp
int RunDump(int argc, char** argv);    // CardCommands.cpp
int RunImage(int argc, char** argv);   // ImageCommand.cpp
int RunScan(int argc, char** argv);    // ScanCommand.cpp
int RunUid(int argc, char** argv);     // CardCommands.cpp
int RunWrite(int argc, char** argv);   // CardCommands.cpp

}  // namespace ictag::cli
