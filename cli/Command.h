// Subcommands of `ictag`: one table of them in cli/Commands.cpp; main()
// dispatches on the first argument.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "platform/StopHandler.h"
#include "reader/Clock.h"
#include "reader/SerialLine.h"

namespace ictag::cli {

// Exit statuses shared by the commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;       // the form was refused or a confirmation declined
inline constexpr int kExitUsage = 2;         // usage error, or a text that code page 932 cannot hold
inline constexpr int kExitDevice = 3;        // no reader, no card, or the card did not take the data
inline constexpr int kExitDecodeFaults = 4;  // a tag image decoded, but with faults
// kExitErrorBlocked (5, platform/StopHandler.h): standard error took nothing
// after a stop signal, so what the command had to say there was lost.
// Stopped at once by a second Ctrl-C: the status that SIGINT ends a process with.
inline constexpr int kExitInterrupted = 128 + kStopInterrupt;

// One reader's line and clock, of a run on several.
struct ReaderLine {
    SerialLine* line = nullptr;
    Clock* clock = nullptr;
};

// The serial line and the clock the reader's commands work through: main()
// gives the machine's serial port and clock, a test a scripted line and a
// virtual clock.
struct ReaderLink {
    SerialLine& line;
    Clock& clock;
    // Makes the stop signals give `line` back before they end the command
    // `program` (a string literal); null: the signals are left as they are.
    void (*releaseOnStop)(SerialLine& line, const char* program) = nullptr;
    // For a write on several readers: the line and clock of reader `index`
    // (0, 1, ...), each line its own, alive until the command returns; a
    // clock may be shared when it keeps no state of its own. Asked on the
    // command's own thread. Unset: one line only, that of reader 0.
    std::function<ReaderLine(std::size_t index)> readerLine = {};
};

struct Command {
    const char* name;
    const char* summary;
    // argv[0] is the command name; returns the exit status.
    int (*run)(int argc, char** argv, const ReaderLink& link);
};

// The commands, in the order of their names.
std::span<const Command> Commands();

// `ictag ARGS...` with argv[0] the program: the command named by argv[1]
// run over `link`. Returns the exit status; what the command printed may
// still wait in stdout's buffer.
int RunCommandLine(int argc, char** argv, const ReaderLink& link);

// What each command runs, from the file of that command.
int RunDecode(int argc, char** argv, const ReaderLink& link);   // DecodeCommand.cpp
int RunDump(int argc, char** argv, const ReaderLink& link);     // CardCommands.cpp
int RunHistory(int argc, char** argv, const ReaderLink& link);  // HistoryCommand.cpp
int RunImage(int argc, char** argv, const ReaderLink& link);    // ImageCommand.cpp
int RunScan(int argc, char** argv, const ReaderLink& link);     // ScanCommand.cpp
int RunUid(int argc, char** argv, const ReaderLink& link);      // CardCommands.cpp
int RunWrite(int argc, char** argv, const ReaderLink& link);    // CardCommands.cpp

}  // namespace ictag::cli
