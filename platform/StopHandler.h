// The platform's part of ending a program without leaving the reader's port
// behind (see platform/StopSignals.h): what the handler needs, and the one
// message it prints. Nothing here names the operator's side, so that a
// platform file may include its system's headers beside it.
#pragma once

#include <csignal>
#include <initializer_list>

namespace ictag {

// The stops a program may ask for, by their POSIX numbers on every
// platform: the exit status is 128 + the number (129, 130, 143). On Windows
// Ctrl+C and Ctrl+Break are an interrupt, and the console's close, logoff
// and shutdown events a hang-up (the console went away).
inline constexpr int kStopHangUp = 1;
inline constexpr int kStopInterrupt = 2;
inline constexpr int kStopTerminate = 15;

// `release` is called with `context` from the handler; it may only make
// calls that are safe there. `program` names the program in the message
// and must outlive the process.
void InstallStopSignals(const char* program, std::initializer_list<int> which, void (*release)(void*), void* context);

// The handler no longer releases anything (the port is gone).
void ForgetStopRelease();

// What the handler needs, set before it is installed. Plain objects that
// the handler may read at any moment.
struct StopState {
    const char* program = "";
    void (*release)(void*) = nullptr;
    void* context = nullptr;
    volatile std::sig_atomic_t kind = -1;  // a ProgressKind, -1 before any progress
    volatile std::sig_atomic_t done = 0;
    volatile std::sig_atomic_t total = 0;
};
StopState& TheStopState();

// The platform's part of InstallStopSignals: the handler for `which`, which
// reads TheStopState(), already set.
void InstallStopHandler(std::initializer_list<int> which);

// The stop signals (SIGINT, SIGTERM, SIGHUP; on Windows SIGINT alone) go to
// `onStop` from now on, with their kStop* number, instead of ending the
// program. A read or write that blocks when one comes is interrupted (it
// fails with EINTR, it is not restarted), so that nothing the program waits
// for can keep it from hearing the stop.
void InstallStopRequestHandler(void (*onStop)(int signal));

// The exit status of a program ended by a stop whose message standard
// error did not take within kStopMessageWaitMs (a pipe nobody reads, a
// terminal held by XOFF): the port was given back all the same.
inline constexpr int kExitErrorBlocked = 5;
inline constexpr int kStopMessageWaitMs = 1000;

// The kinds of progress besides ProgressKind's: a run waits for a card, or
// for a records row (done: its number).
inline constexpr int kStopWaitingForCard = 100;
inline constexpr int kStopWaitingForRow = 101;

// The message the handler prints for the stop `cause` ("SIGINT", "Ctrl+C")
// and the progress noted, into `out` (at least 320 bytes), without a line
// end. Returns its length.
int FormatStopMessage(char* out, int size, const char* program, const char* cause, int kind, int done, int total);

}  // namespace ictag
