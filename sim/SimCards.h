// The simulated card's memory in files: one card (--card FILE) or a stack of
// cards, each in a file of its own (--cards, --card-dir).
#pragma once

#include "sim/SimOptions.h"
#include "sim/SimReader.h"

namespace ictag::sim {

// Checks the card files, loads the first card and has the reader save every
// block write to its file (and load each card of a stack as it is laid).
// `options` and `reader` must outlive the reader's use. Returns kGoOn, or
// the exit status after a message on standard error.
int SetUpCards(SimOptions& options, SimReader& reader);

}  // namespace ictag::sim
