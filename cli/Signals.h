// `ictag` and the stop signals. SIGINT, SIGTERM or SIGHUP give the reader's
// port back and end the command, which says what it was doing (see
// platform/StopSignals.h). During a run over many cards they are requests
// to stop instead: the first SIGINT asks the run to end once the current
// card's write has ended, a second one, SIGTERM or SIGHUP to stop at once.
#pragma once

#include "reader/SerialCom.h"
#include "rero/CardStack.h"

namespace ictag::cli {

// `program` ("ictag write") must outlive the process: a string literal.
void ReleasePortOnStopSignals(CSerialCom& port, const char* program);

// From now on the stop signals are requests to stop, to the object returned
// (one for the process, alive until it ends), instead of ending the process:
// their handler takes the place of ReleasePortOnStopSignals', and a read or
// write that blocks when one comes is interrupted (see cli/Output.h).
// On Windows only SIGINT is: the C runtime's console handler then comes
// first for Ctrl+C; Ctrl+Break and closing the console still end the process.
const StopRequests& TakeStopSignalsAsRequests();
// The signal of the last request (kStopInterrupt, kStopTerminate,
// kStopHangUp); 0 before any.
int LastStopSignal();
// Forgets the requests and the last signal, for a process that runs more
// than one command (the tests run each command in theirs).
void ForgetStopRequests();

}  // namespace ictag::cli
