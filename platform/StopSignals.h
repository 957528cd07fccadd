// Ending a program by a signal without leaving the reader's port behind: on
// SIGINT, SIGTERM or SIGHUP (those asked for; on Windows the console's
// control events) the handler gives the port back (exclusive mode, line
// settings, lock file), prints on standard error what the program was
// doing, and exits with 128 + the signal's number (130, 143, 129).
// Everything it does is safe in a signal handler.
#pragma once

#include "platform/Operator.h"
#include "platform/StopHandler.h"

namespace ictag {

// What the program is doing, for the message: the last progress reported.
// Cheap and safe to call at any time, whether signals are installed or not.
void NoteStopProgress(ProgressKind kind, int done, int total);
// A run over many cards waits for card (or, with `row`, records row) `n`.
void NoteStopWaiting(int n, bool row);
// No command runs any more: the last progress is no longer what is going on
// (but for a scan that found the reader, which says so already).
void NoteStopIdle();

}  // namespace ictag
