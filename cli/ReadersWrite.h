// `ictag write --port P1 --port P2 ...` and `--readers all`: one list (or
// one form to N cards) written by several readers at once, each on a
// thread of its own with its own line, core and operator; they share only
// the queue of rows and the journal.
#pragma once

#include <string>

#include <vector>
#include "cli/CardSession.h"
#include "cli/Command.h"

#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/Journal.h"
#include "rero/Records.h"

namespace ictag::cli {

// The run; `records` nullptr: the form, --repeat N cards in all. `log` may
// be closed (no --log). Returns the exit status.
// The options of a run of `ictag write` (on one reader or several), but its
// log, its journal and its queue: `records` nullptr for the form, `list`,
// `cards` (what the journal told) and `keys` as the records and the
// journal give them.
StackOptions WriteRunOptions(const CardArgs& args, const Records* records, const CardLog& log, const std::string& runId,
                             const ListId& list, CardsOfJournal& cards, const std::vector<std::string>& keys);

// `confirm` answers the keyword confirmations, asked once before the first
// card for each customer ID found.
int RunWriteOnReaders(const CardCommand& command, const CardArgs& args, CliOperator::Confirm confirm,
                      const Records* records, CardLog& log, const std::string& runId, const ReaderLink& link,
                      const ListId& list, CardsOfJournal& cards, const std::vector<std::string>& keys);

}  // namespace ictag::cli
