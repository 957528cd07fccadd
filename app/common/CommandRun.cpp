/*
 * Tracks one running command; a close asked for meanwhile is held back until End reports it.
 */
#include "app/common/CommandRun.h"

namespace ictag {

void CommandRun::Begin(DialogCommand command) {
    command_ = command;
    blocksSent_ = false;
}

void CommandRun::NoteProgress(ProgressKind kind, int done) {
    if (kind == ProgressKind::Write && done > 0) blocksSent_ = true;
}

std::string CommandRun::StateBeforeMessage(Buttons buttons, bool readerPrompt) const {
    if (readerPrompt && Busy()) return ictag::StateBeforeMessage(DialogCommand::Scan, buttons, false);
    return ictag::StateBeforeMessage(command_, buttons, blocksSent_);
}

bool CommandRun::AskClose() {
    if (!Busy()) return true;
    closePending_ = true;
    return false;
}

bool CommandRun::End() {
    command_ = DialogCommand::None;
    // Read before it is cleared, so that one request closes the dialog once and does not carry
    // over into the next command.
    const bool close = closePending_;
    closePending_ = false;
    return close;
}

}  // namespace ictag
