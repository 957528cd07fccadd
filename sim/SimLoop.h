// The simulated reader's event loop: collects request frames from the
// terminal, has the SimReader answer them and sends the answers at the
// line's pace, until a stop signal.
#pragma once

#include "sim/SimOptions.h"
#include "sim/SimReader.h"
#include "sim/SimTerminal.h"

namespace ictag::sim {

// Blocks SIGTERM, SIGINT and SIGHUP, which then arrive through the returned
// descriptor (-1 when that fails), and ignores SIGPIPE.
int OpenStopSignals();

// Answers requests until a signal arrives on `signals`. A hang-up fault
// closes the terminal (its descriptors become -1) and the loop waits for
// the signal alone.
void Serve(SimTerminal& terminal, int signals, SimReader& reader, const SimOptions& options);

}  // namespace ictag::sim
