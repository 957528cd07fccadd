// Ctrl-C during a run over many cards: the first SIGINT asks the run to end
// once the current card's write has ended, the second to stop at once.
#pragma once

namespace ictag::cli {

// From now on SIGINT is counted instead of ending the process.
void CountStopSignals();
// How many SIGINTs have come since CountStopSignals.
int StopSignals();

}  // namespace ictag::cli
