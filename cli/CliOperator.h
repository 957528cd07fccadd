// The operator of the command line: control state in memory, every message
// box's text on standard error (one line), answers from the options or from
// the terminal, progress on standard error when it is a terminal.
#pragma once

#include <functional>

#include "platform/ScriptedOperator.h"

namespace ictag::cli {

class CliOperator : public ScriptedOperator {
public:
    enum class Confirm { Yes, No, AskTerminal };

    // Yes: OK to every OK/Cancel box. No: Cancel. AskTerminal: ask on the
    // terminal when standard input is one, else Cancel.
    explicit CliOperator(Confirm confirm);

    // Asked for the answer to a Retry/Cancel box: true retries. Unset: Cancel.
    std::function<bool(const std::string& text)> retry;

    // Put before every progress line ("card 3: ").
    std::string progressPrefix;
    // A line of status on the terminal, replaced by the next progress or
    // status (nothing when standard error is no terminal; "" clears it).
    void ShowStatus(const std::string& text);

    Answer MessageBox(const std::string& text, Buttons buttons) override;
    void ReportProgress(ProgressKind kind, int done, int total) override;

    static Confirm ConfirmFor(bool yes);

private:
    Confirm confirm_;
    bool progressShown_ = false;
    std::string lastShown_;
    bool progressOnTerminal_;
};

}  // namespace ictag::cli
