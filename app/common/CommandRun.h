// The state of the core command that the dialog's model runs: which
// command runs, whether a write has sent a block yet, a close asked for
// meanwhile. The model disables the command buttons and holds the window's
// input back meanwhile; each shell only carries out those view calls (what
// input it drops, how it ends the window). Plain C++.
#pragma once

#include <string>

#include "app/common/DialogTexts.h"

namespace ictag {

class CommandRun {
public:
    // A command (discovery, write, dump, ID display) is running.
    bool Busy() const { return command_ != DialogCommand::None; }

    // `command` starts; it is never DialogCommand::None.
    void Begin(DialogCommand command);
    // The progress the core reports: a write that reports a block done has
    // sent one.
    void NoteProgress(ProgressKind kind, int done);
    // What the status line says while a box of the running command is open;
    // empty when no command runs or the command shows no box of its own.
    // `readerPrompt`: the box is discovery's no-reader prompt, which any
    // command shows when it has to look for the reader first.
    std::string StateBeforeMessage(Buttons buttons, bool readerPrompt = false) const;
    // The operator asks to close the dialog: true when it may close now;
    // false while a command runs, and the close follows when it has ended.
    bool AskClose();
    // The command has ended: true when a close was asked meanwhile (the
    // dialog carries it out now).
    bool End();

private:
    DialogCommand command_ = DialogCommand::None;
    bool blocksSent_ = false;
    bool closePending_ = false;
};

}  // namespace ictag
