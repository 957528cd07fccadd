/*
 * Carries a run's events to the view and keeps the counter, the stop requests and the log warnings
 * behind them. Run clears the stops, hands a Listener to the caller's write function and returns
 * the summary; ShowEnd then turns that summary into the closing texts. Stop requests come in
 * through AskStop while the window is pumped and go back to the core through the Listener. The day
 * log methods work without a run too.
 */
#include "app/common/RunPresenter.h"

#include <cstring>

#include "app/common/DialogTexts.h"
#include "app/common/SettingsKeys.h"
#include "platform/Environment.h"
#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

std::string LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    // When the local time cannot be had, the text stays empty.
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

// "2026-12-25.csv": the day log of the local date.
std::string DayLogName(std::time_t when) {
    char name[32] = "";
    if (const std::tm* local = std::localtime(&when)) std::strftime(name, sizeof name, "%Y-%m-%d.csv", local);
    return name;
}

}  // namespace

// What a continuous run tells the dialog, and asks it: the operator's
// stop (the window is pumped at every question, which is where 停止 and
// Escape arrive), each card's outcome in the large line, the counter, the
// status line, and with records the row that comes next in the form.
class RunPresenter::Listener final : public StackListener {
public:
    Listener(RunPresenter& run, const Records* records) : run_(run), view_(run.view_), records_(records) {}

    StopRequest Stop() override {
        // Pumping comes first, so that a click still waiting reaches AskStop and counts in the
        // level returned below.
        view_.PumpEvents(0);
        return run_.stops_.Level();
    }
    void StopHeard(StopRequest request, bool writing) override {
        if (writing && request == StopRequest::AfterCard) view_.SetStatusText(kStoppingAfterCardMessage);
    }
    void WaitingForCard(const RunSlot& slot, bool takeOffFirst) override {
        std::string text = takeOffFirst ? kTakeCardOffText : kLayCardText;
        if (records_) {
            text = RecordRowText(slot.row, records_->Count()) + ": " + text;
            run_.host_.ShowRecordRow(*records_, slot.row);
        }
        // Asked before the prompt is shown; true leaves an unchanged reader alone, so waiting for
        // each card does not redraw it.
        run_.host_.RefreshReader(true);  // back after a hang-up
        // Once a stop was asked for, its message keeps the status line and the prompt does not
        // cover it.
        if (run_.stops_.Level() == StopRequest::None) view_.SetStatusText(text);
        // The large line carries the prompt only until the first outcome; from then on the last
        // card's result stays readable while the next card is awaited.
        if (!outcomeShown_) view_.SetRunOutcome({text, RunOutcomeView::Tone::Plain});
        view_.HideProgress();
    }
    // The reader's line hung up: shown as gone at once, in the large line
    // too; the no-reader prompt then asks whether to look for it again.
    void ReaderGone(const std::string& customerId) override {
        run_.host_.RefreshReader(false);
        view_.SetRunOutcome({ReaderGoneText(customerId), RunOutcomeView::Tone::Bad});
        view_.Beep();
        outcomeShown_ = true;
    }
    // Shown in the plain tone without a beep, and the counter is left alone: this is neither a new
    // card nor a failed attempt.
    void AlreadyWritten(const ReroId& reroId) override {
        view_.SetRunOutcome(
            {std::string(kAlreadyWrittenMessage) + " " + FormatReroId(reroId), RunOutcomeView::Tone::Plain});
        outcomeShown_ = true;
    }
    void CardStarted(const RunSlot&, const ReroId& reroId, bool) override {
        view_.SetRunOutcome({WritingCardText(reroId), RunOutcomeView::Tone::Plain});
    }
    void CardDone(const RunSlot&, const WriteOutcome& outcome, bool) override {
        view_.HideProgress();
        const RunOutcomeView shown = RunCardOutcome(outcome);
        view_.SetRunOutcome(shown);
        outcomeShown_ = true;
        if (shown.tone == RunOutcomeView::Tone::Bad) view_.Beep();
        run_.CountCard(outcome);
        view_.SetStatusText(WriteOutcomeText(outcome, run_.TimeOfDay()));
        // With records the form holds a row's texts and not the operator's own, so the host is not
        // told.
        if (outcome.result == WriteOutcome::Result::Written && !records_) run_.host_.FormWritten();
    }

private:
    RunPresenter& run_;
    DialogView& view_;
    const Records* records_;
    bool outcomeShown_ = false;
};

RunPresenter::RunPresenter(DialogView& view, RunHost& host) : view_(view), host_(host), timeOfDay_(LocalTimeOfDay) {}

void RunPresenter::AskStop() {
    stops_.Ask();
    if (stops_.Level() == StopRequest::AfterCard) view_.SetStatusText(kStoppingAfterCardMessage);
}

StackSummary RunPresenter::Run(const Records* records, const std::function<StackSummary(StackListener&)>& write) {
    // A stop left from an earlier run would otherwise end this one at its first question.
    stops_.Clear();
    running_ = true;
    view_.SetRunOutcome({});
    // The listener lives only for this call, so `write` must not keep a reference to it.
    Listener listener(*this, records);
    const StackSummary summary = write(listener);
    running_ = false;
    return summary;
}

void RunPresenter::ShowEnd(const StackSummary& summary) {
    if (RefusedAtEnd(summary.end)) {
        view_.SetRunOutcome({});
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, TimeOfDay()));
        return;
    }
    view_.SetStatusText(RunEndText(summary));
    if (ReaderGoneAtEnd(summary.end)) view_.SetRunOutcome({kNoReaderStatus, RunOutcomeView::Tone::Bad});
    // Comes last because it sets the status line as well: a log error replaces the run's end text
    // there.
    if (!summary.logError.empty()) TellLogProblem(summary.logError);
}

void RunPresenter::CountCard(const WriteOutcome& outcome) {
    if (outcome.result == WriteOutcome::Result::Written) {
        anyWritten_ = true;
        std::memcpy(lastWritten_, outcome.reroId, sizeof lastWritten_);
    } else {
        // Every result but Written adds one, so three failed tries on the same card count as
        // three.
        ++failedAttempts_;
    }
    // The number written is what the book holds at this moment, not a count kept here. Until a
    // first card is written a null pointer is passed, so that the zeroed lastWritten_ is not taken
    // for a card.
    view_.SetCounterText(WriteCounterText(book_.Written(), failedAttempts_, anyWritten_ ? &lastWritten_ : nullptr));
}

std::string RunPresenter::LogFolder() const {
    // A folder that was set wins; without one and without a user data folder the result is empty,
    // which OpenDayLog treats as a failure.
    if (!logFolder_.empty()) return logFolder_;
    const std::string data = UserDataFolder();
    if (data.empty()) return "";
    return JoinPath(JoinPath(data, kSettingsApplication), "log");
}

bool RunPresenter::OpenDayLog(CardLog& log) {
    const std::string folder = LogFolder();
    // Set beforehand because an empty folder skips both calls below that could give a reason.
    std::string error = kNoLogFolderText;
    if (!folder.empty() && MakeFolders(folder, error) &&
        log.Open(JoinPath(folder, DayLogName(std::time(nullptr))), error)) {
        return true;
    }
    TellLogProblem(error);
    return false;
}

void RunPresenter::LogAttempt(const std::string& runId, const CustomerId& customerId, const WriteOutcome& outcome) {
    CardLog log;
    // The log is opened anew for each attempt, so one made just after midnight goes into the new
    // day's file.
    if (!OpenDayLog(log)) return;
    std::string error;
    if (log.Append(AttemptLogEntry(std::time(nullptr), runId, customerId, 0, outcome), error)) {
        // Only a line actually appended lets the next problem open a box again; opening the file
        // is not enough.
        logProblemShown_ = false;
    } else {
        TellLogProblem(error);
    }
}

void RunPresenter::TellLogProblem(const std::string& error) {
    const std::string text = LogProblemText(error);
    if (!logProblemShown_) host_.ShowBox(text, Buttons::Ok);
    logProblemShown_ = true;
    // Set after the box, since ShowBox has the status line changed before it opens.
    view_.SetStatusText(text);
}

}  // namespace ictag
