// Standard output and standard error that cannot hang or silence a command.
//
// A closed pipe (`ictag write --repeat 6 | head -n 2`) is a failed write,
// not the end of the process: SIGPIPE is ignored, so that the command gives
// the port back, ends a run after the card under way and says why. A pipe
// that nobody reads (a stopped reader of a FIFO, a pager left open) holds a
// write only until a stop signal: from then on each stream waits at most
// kStopMessageWaitMs for room, and one that takes nothing in that time is
// given up (nothing more is written to it). On Windows the streams are left
// as they are.
#pragma once

#include <cstdio>

namespace ictag::cli {

// Called first in main(), before anything is written.
void GuardStandardStreams();

// Standard output failed a write (a closed pipe, a full disk) or was given
// up: what follows is said on standard error instead.
bool StandardOutputLost();
// ...given up: it took nothing for kStopMessageWaitMs after a stop signal.
bool StandardOutputBlocked();
// Standard error was given up in the same way: the command ends with
// kExitErrorBlocked, since what it had to say there was lost.
bool StandardErrorBlocked();

// Why standard output is lost, in the system's words or as "it took nothing
// for 1000 ms after the stop (nobody reads it)"; "write error" when the
// reason is not known.
const char* StandardOutputProblem();

// Where the lines meant for standard output go now: stdout, or stderr once
// it is lost.
std::FILE* OutputStream();

}  // namespace ictag::cli
