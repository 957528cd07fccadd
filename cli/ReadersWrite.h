// `ictag write --port P1 --port P2 ...` and `--readers all`: one list (or
// one form to N cards) written by several readers at once, each on a
// thread of its own with its own line, core and operator; they share only
// the queue of rows and the journal.
#pragma once

#include <string>

#include "cli/CardSession.h"
#include "cli/Command.h"
#include "rero/CardLog.h"
#include "rero/Records.h"

namespace ictag::cli {

// The run; `records` nullptr: the form, --repeat N cards in all. `log` may
// be closed (no --log). Returns the exit status.
// `confirm` answers the keyword confirmations, asked once before the first
// card for each customer ID found.
int RunWriteOnReaders(const CardCommand& command, const CardArgs& args, CliOperator::Confirm confirm,
                      const Records* records, CardLog& log, const std::string& runId, const ReaderLink& link);

}  // namespace ictag::cli
