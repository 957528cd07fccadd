// `ictag` and the stop signals. SIGINT, SIGTERM or SIGHUP give the reader's
// port back and end the command, which says what it was doing (see
// platform/StopSignals.h). During a run over many cards SIGINT is counted
// instead: the first asks the run to end once the current card's write has
// ended, the second to stop at once.
#pragma once

#include "reader/SerialCom.h"

namespace ictag::cli {

// `program` ("ictag write") must outlive the process: a string literal.
void ReleasePortOnStopSignals(CSerialCom& port, const char* program);

// From now on SIGINT is counted instead of ending the process: its handler
// (std::signal) takes the place of ReleasePortOnStopSignals' for SIGINT. On
// Windows the C runtime's console handler then comes first for Ctrl+C;
// Ctrl+Break still ends the process.
void CountInterrupts();
// How many SIGINTs have come since CountInterrupts (at most 2).
int Interrupts();

}  // namespace ictag::cli
