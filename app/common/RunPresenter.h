// The production run as the dialog shows it: the listener of a continuous
// run (each card's outcome in the large line, the status line, the row that
// comes next), the counter of cards written with the card book behind it,
// the operator's requests to stop, and today's day log. Plain C++ over a
// DialogView; what it needs of the dialog around it is a RunHost.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "app/common/DialogView.h"
#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/Records.h"

namespace ictag {

// What the run presenter asks of the dialog around it.
class RunHost {
public:
    virtual ~RunHost() = default;
    // The reader shown afresh; `onlyIfChanged`: only when it has gone (or
    // come back) since it was last shown.
    virtual void RefreshReader(bool onlyIfChanged) = 0;
    // A box, after the status line has said what it is about.
    virtual Answer ShowBox(const std::string& text, Buttons buttons) = 0;
    // A card was written well from the operator's own form.
    virtual void FormWritten() = 0;
    // With records: row `row` into the form.
    virtual void ShowRecordRow(const Records& records, int row) = 0;
};

class RunPresenter {
public:
    RunPresenter(DialogView& view, RunHost& host);

    // The time of day that ends a write's outcome, "HH:MM:SS" (the local
    // time unless a test sets it).
    void SetTimeOfDay(std::function<std::string()> timeOfDay) { timeOfDay_ = std::move(timeOfDay); }
    std::string TimeOfDay() const { return timeOfDay_(); }

    // ---- The run and its stops ----
    // A continuous run is going on.
    bool Running() const { return running_; }
    // 停止 (or Escape) during a run: the first stops after this card, the
    // second at once.
    void AskStop();
    // A run over `records` (nullptr: the form) through `write`, which runs
    // the core's cards over the listener given to it.
    StackSummary Run(const Records* records, const std::function<StackSummary(StackListener&)>& write);
    // How the run ended, in the status line and the large line.
    void ShowEnd(const StackSummary& summary);

    // ---- The counter and the card book ----
    // The cards met since start.
    CardBook& Book() { return book_; }
    // A card's attempt in the counter: the cards written well, each once,
    // the attempts that failed, the last card written.
    void CountCard(const WriteOutcome& outcome);

    // ---- The day log ----
    // The folder of the day logs ("YYYY-MM-DD.csv"); unset: ictag-dirora/log
    // in the user's data folder.
    void SetLogFolder(std::string folder) { logFolder_ = std::move(folder); }
    std::string LogFolder() const;
    // Today's log file opened in `log`; false, said, when it cannot be.
    bool OpenDayLog(CardLog& log);
    // The attempt of a write outside a run, in today's log.
    void LogAttempt(const std::string& runId, const CustomerId& customerId, const WriteOutcome& outcome);
    // Said in a box the first time, and in the status line every time,
    // until the log takes a line again.
    void TellLogProblem(const std::string& error);

private:
    class Listener;

    DialogView& view_;
    RunHost& host_;
    std::function<std::string()> timeOfDay_;
    std::string logFolder_;
    CardBook book_;
    int failedAttempts_ = 0;
    bool anyWritten_ = false;
    ReroId lastWritten_{};
    bool running_ = false;
    StopRequests stops_;
    bool logProblemShown_ = false;
};

}  // namespace ictag
