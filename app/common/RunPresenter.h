// The production run as the dialog shows it: the listener of a continuous
// run (each card's outcome in the large line, the status line, the row that
// comes next), the counter of cards written with the card book behind it,
// the operator's requests to stop, and today's day log. Plain C++ over a
// DialogView; what it needs of the dialog around it is a RunHost.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "app/common/DialogView.h"
#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/Journal.h"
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
    // A question with OK and キャンセル: true for OK.
    virtual bool AskOperator(const std::string& question) = 0;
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
    // 停止 (or Escape, the close box) during a run: the first stops after
    // this card, and says so at once (the button, the status line and, while
    // a card is written, the large line); the second stops between blocks.
    void AskStop();
    // What the status line says of a running command's progress: with
    // records the row too ("行 3 / 50: 書き込み中…").
    std::string ProgressLabel(ProgressKind kind) const;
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
    // When the card was last written well since start ("HH:MM:SS"); empty: not.
    std::string WrittenAt(const ReroId& reroId) const;

    // ---- The day log ----
    // The folder of the day logs ("YYYY-MM-DD.csv"); unset: ictag-dirora/log
    // in the user's data folder.
    void SetLogFolder(std::string folder) { logFolder_ = std::move(folder); }
    std::string LogFolder() const;
    // Today's log file opened in `log`; false, said, when it cannot be.
    // When another program holds it (as a spreadsheet holds the CSV it
    // shows), the log goes on in the next file of the day that can be
    // opened, "2027-01-04 (2).csv" up to kDayLogFiles, and says so once.
    bool OpenDayLog(CardLog& log);
    // The journal of `list` beside the day logs opened in `log`, and what
    // every journal and day log there tells of the cards put into `cards`;
    // false, said, when it cannot be.
    bool OpenListJournal(const ListId& list, CardLog& log, CardsOfJournal& cards);
    // The attempt of a write outside a run, in today's log.
    void LogAttempt(const std::string& runId, const CustomerId& customerId, const WriteOutcome& outcome);
    // The same into a log opened before the write (OpenDayLog).
    void LogAttempt(CardLog& log, const std::string& runId, const CustomerId& customerId, const WriteOutcome& outcome);
    // How a log file is opened: CardLog::Open, and whether another program
    // holds it. A test's stand-in holds files that nothing holds on Linux.
    using LogOpener = std::function<bool(CardLog& log, const std::string& path, std::string& error, bool& held)>;
    void SetLogOpener(LogOpener opener) { openLog_ = std::move(opener); }
    static constexpr int kDayLogFiles = 9;
    // Said in a box the first time, and in the status line every time,
    // until the log takes a line again.
    void TellLogProblem(const std::string& error);

private:
    // A day log of the older shape that `log` went past to another file: said once.
    void NoteOlderShape(const std::string& path, const CardLog& log);
    class Listener;

    DialogView& view_;
    RunHost& host_;
    std::function<std::string()> timeOfDay_;
    std::string logFolder_;
    LogOpener openLog_;
    // The day log that was found held and said so, and the file of the day
    // the log went on in.
    std::string heldDayLog_;
    CardBook book_;
    int failedAttempts_ = 0;
    bool anyWritten_ = false;
    ReroId lastWritten_{};
    std::map<std::string, std::string> writtenAt_;  // card ID: the time of day it was last written well
    bool running_ = false;
    StopRequests stops_;
    bool writing_ = false;     // a card of the run is being written
    std::string rowText_;      // with records: "行 3 / 50" while its card is awaited or written
    bool lastFailed_ = false;  // the run's last attempt failed: lastAttempt_ is that card
    WriteOutcome lastAttempt_;
    bool logProblemShown_ = false;
    bool noticeShown_ = false;
};

}  // namespace ictag
