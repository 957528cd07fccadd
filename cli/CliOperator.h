// The operator of the command line. The form's entries are the values of
// the form options, answered for the controls the core reads; what the core
// shows in a control (customer ID, card ID, dump) goes nowhere, since each
// command prints what the core returns as data. Every message box's text
// goes to standard error (one line); answers come from the options or from
// the terminal; progress goes to standard error when it is a terminal.
#pragma once

#include <functional>
#include <string>

#include "cli/FormOptions.h"
#include "platform/Operator.h"
#include "tag/TagForm.h"

namespace ictag::cli {

class CliOperator : public Operator {
public:
    enum class Confirm { Yes, No, AskTerminal };

    // Yes: OK to every OK/Cancel box. No: Cancel. AskTerminal: ask on the
    // terminal when standard input is one, else Cancel. `form` is what the
    // form's controls hold.
    explicit CliOperator(Confirm confirm, FormOptions form = {});

    // Asked for the answer to a Retry/Cancel box: true retries. Unset: Cancel.
    std::function<bool(const std::string& text)> retry;

    // Put before every progress line ("card 3: ").
    std::string progressPrefix;
    // A line of status on the terminal, replaced by the next progress or
    // status (nothing when standard error is no terminal; "" clears it).
    void ShowStatus(const std::string& text);

    // One of several readers at once: its status and progress go to
    // `statusTo` (the reader's line of the board; "" clears it), and the
    // text of every message box and what it says besides to `sayTo`, one
    // line each, so that the readers' threads never write the terminal
    // themselves. Unset: standard error, as above.
    std::function<void(const std::string& text)> statusTo;
    std::function<void(const std::string& line)> sayTo;

    Answer MessageBox(const std::string& text, Buttons buttons) override;
    // No cursor on a terminal; the progress line shows that work goes on.
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::string GetControlText(int id) override;
    void SetControlText(int /*id*/, const std::string& /*text*/) override {}
    int GetComboIndex(int id) override;
    int GetCheckState(int id) override;
    void EnableControl(int /*id*/, bool /*enable*/) override {}
    void ReportProgress(ProgressKind kind, int done, int total) override;
    // "note: TEXT" on standard error.
    void Notice(const std::string& text) override;
    // Says that the reader changed, naming both customer IDs, and stops.
    bool ContinueWithOtherReader(const std::string& before, const std::string& after) override;

    static Confirm ConfirmFor(bool yes);

private:
    // Puts `line` on the terminal in place of the line shown before.
    void ShowLine(const std::string& line);
    // A text on standard error, or to `sayTo`, line by line.
    void Say(const std::string& text);

    Confirm confirm_;
    FormOptions form_;
    bool progressShown_ = false;
    std::string shownLine_;  // what the last progress or status line shows
    std::string lastShown_;
    bool progressOnTerminal_;
};

// The form that `op`'s options fill in, collected as the dialog's write
// collects its controls: the start values, the mail switch, then the
// entries. false, with the message shown, when a text holds a character
// code page 932 lacks.
bool CollectFormOptions(CliOperator& op, TagForm& record);

}  // namespace ictag::cli
