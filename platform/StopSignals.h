// Ending a program by a signal without leaving the reader's port behind: on
// SIGINT, SIGTERM or SIGHUP (those asked for) the handler gives the port back
// (exclusive mode, line settings, lock file), prints on standard error what
// the program was doing, and exits with 128 + the signal's number (130, 143,
// 129). Everything it does is safe in a signal handler.
#pragma once

#include <initializer_list>

#include "platform/Operator.h"

namespace ictag {

// `release` is called with `context` from the handler; it may only make
// calls that are safe there. `program` names the program in the message
// and must outlive the process.
void InstallStopSignals(const char* program, std::initializer_list<int> which, void (*release)(void*),
                        void* context);

// The handler no longer releases anything (the port is gone).
void ForgetStopRelease();

// What the program is doing, for the message: the last progress reported.
// Cheap and safe to call at any time, whether signals are installed or not.
void NoteStopProgress(ProgressKind kind, int done, int total);

// The message the handler prints for `signal` and the progress noted, into
// `out` (at least 256 bytes), without a line end. Returns its length.
int FormatStopMessage(char* out, int size, const char* program, int signal, int kind, int done, int total);

}  // namespace ictag
