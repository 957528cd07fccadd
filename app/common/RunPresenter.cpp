#include "app/common/RunPresenter.h"

#include <cstring>

#include "app/common/DialogTexts.h"
#include "app/common/SettingsKeys.h"
#include "platform/ControlIds.h"
#include "platform/Environment.h"
#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

std::string LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

// "2026-12-25.csv": the day log of the local date; the `n`th file of the
// day from 2 on, "2026-12-25 (2).csv", as Windows numbers a second copy.
std::string DayLogName(std::time_t when, int n = 1) {
    char day[16] = "";
    if (const std::tm* local = std::localtime(&when)) std::strftime(day, sizeof day, "%Y-%m-%d", local);
    return std::string(day) + (n > 1 ? " (" + std::to_string(n) + ")" : "") + ".csv";
}

bool OpenDayLogFile(CardLog& log, const std::string& path, std::string& error, bool& held) {
    const bool opened = log.Open(path, error);
    held = !opened && log.Held();
    return opened;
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
        view_.PumpEvents(0);
        return run_.stops_.Level();
    }
    void StopHeard(StopRequest request, bool writing) override {
        if (writing && request == StopRequest::AfterCard) view_.SetStatusText(kStoppingAfterCardMessage);
    }
    void WaitingForCard(const RunSlot& slot, bool takeOffFirst) override {
        // After a card that failed, the card on the reader is that card: it is
        // written again once laid again, and so is another card.
        std::string text = !takeOffFirst      ? kLayCardText
                           : run_.lastFailed_ ? LayFailedCardAgainText(run_.lastAttempt_.reroId)
                                              : kTakeCardOffText;
        if (records_) {
            run_.rowText_ = RecordRowText(slot.row, records_->Count());
            text = run_.rowText_ + ": " + text;
            run_.host_.ShowRecordRow(*records_, slot.row);
        }
        run_.host_.RefreshReader(true);  // back after a hang-up
        if (run_.stops_.Level() == StopRequest::None) view_.SetStatusText(text);
        if (!outcomeShown_) view_.SetRunOutcome({text, RunOutcomeView::Tone::Plain});
        view_.HideProgress();
    }
    // The reader's line hung up: shown as gone at once, in the large line
    // too; the no-reader prompt then asks whether to look for it again.
    void ReaderGone(const std::string& customerId) override {
        run_.host_.RefreshReader(false);
        view_.SetRunOutcome(
            {ReaderGoneText(customerId, run_.lastFailed_ ? &run_.lastAttempt_ : nullptr), RunOutcomeView::Tone::Bad});
        view_.Beep();
        outcomeShown_ = true;
    }
    // Never without the operator's word: a card written before is named
    // with the time it was written, and written again only on OK.
    bool WriteAgain(const ReroId& reroId) override {
        return run_.host_.AskOperator(WriteAgainQuestion(reroId, run_.WrittenAt(reroId)));
    }
    void AlreadyWritten(const ReroId& reroId) override {
        view_.SetRunOutcome({AlreadyWrittenText(reroId, run_.WrittenAt(reroId)), RunOutcomeView::Tone::Plain});
        outcomeShown_ = true;
    }
    // A card that holds another row of the list: left, said in the large
    // line, and in full (the card, since when) in the status line.
    void HoldsRow(const ReroId& reroId, const CardsOfJournal::Card& held) override {
        view_.SetRunOutcome({HeldRowOutcomeText(held.row, held.key), RunOutcomeView::Tone::Bad});
        view_.SetStatusText(HoldsRowText(FormatReroId(reroId), held.row, held.key, TimeOfDayOf(held.time)));
        view_.Beep();
        outcomeShown_ = true;
    }
    // A card that holds a row of another list: asked.
    bool OverwriteOtherList(const ReroId& reroId, const CardsOfJournal::Card& held) override {
        const std::string question = OtherListQuestion(FormatReroId(reroId), held.listName, held.row, held.key,
                                                       TimeOfDayOf(held.time));
        return run_.host_.ShowBox(question, Buttons::OkCancel) == Answer::Ok;
    }
    void CardStarted(const RunSlot&, const ReroId& reroId, bool) override {
        run_.writing_ = true;
        // A stop asked for before the card keeps its words in the large line.
        if (run_.stops_.Level() == StopRequest::None) {
            view_.SetRunOutcome({WritingCardText(reroId), RunOutcomeView::Tone::Plain});
        }
    }
    void CardDone(const RunSlot&, const WriteOutcome& outcome, bool) override {
        run_.writing_ = false;
        run_.lastFailed_ = outcome.result != WriteOutcome::Result::Written;
        run_.lastAttempt_ = outcome;
        view_.HideProgress();
        const RunOutcomeView shown = RunCardOutcome(outcome);
        view_.SetRunOutcome(shown);
        outcomeShown_ = true;
        if (shown.tone == RunOutcomeView::Tone::Bad) view_.Beep();
        run_.CountCard(outcome);
        view_.SetStatusText(WriteOutcomeText(outcome, run_.TimeOfDay()));
        if (outcome.result == WriteOutcome::Result::Written && !records_) run_.host_.FormWritten();
    }

private:
    RunPresenter& run_;
    DialogView& view_;
    const Records* records_;
    bool outcomeShown_ = false;
};

RunPresenter::RunPresenter(DialogView& view, RunHost& host)
    : view_(view), host_(host), timeOfDay_(LocalTimeOfDay), openLog_(OpenDayLogFile) {}

void RunPresenter::AskStop() {
    stops_.Ask();
    if (stops_.Level() != StopRequest::AfterCard) return;
    view_.SetStatusText(kStoppingAfterCardMessage);
    view_.SetControlText(IDC_WRITE, kStopPendingButtonText);
    if (writing_) view_.SetRunOutcome({kStoppingAfterCardMessage, RunOutcomeView::Tone::Plain});
    view_.PaintNow();
}

std::string RunPresenter::ProgressLabel(ProgressKind kind) const {
    const std::string text = ProgressText(kind);
    return running_ && !rowText_.empty() ? rowText_ + ": " + text : text;
}

StackSummary RunPresenter::Run(const Records* records, const std::function<StackSummary(StackListener&)>& write) {
    stops_.Clear();
    running_ = true;
    writing_ = lastFailed_ = false;
    rowText_.clear();
    view_.SetRunOutcome({});
    Listener listener(*this, records);
    const StackSummary summary = write(listener);
    running_ = writing_ = false;
    rowText_.clear();
    return summary;
}

void RunPresenter::ShowEnd(const StackSummary& summary) {
    // Images made again for another reader may be refused after cards were
    // written: those are counted, not denied.
    if (summary.end == RunEnd::Refused || (summary.end == RunEnd::RefusedForOtherReader && summary.written == 0)) {
        view_.SetRunOutcome({});
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, TimeOfDay()));
        return;
    }
    view_.SetStatusText(RunEndText(summary));
    if (ReaderGoneAtEnd(summary.end)) view_.SetRunOutcome({kNoReaderStatus, RunOutcomeView::Tone::Bad});
    if (!summary.logError.empty()) TellLogProblem(summary.logError);
}

void RunPresenter::CountCard(const WriteOutcome& outcome) {
    if (outcome.result == WriteOutcome::Result::Written) {
        anyWritten_ = true;
        std::memcpy(lastWritten_, outcome.reroId, sizeof lastWritten_);
        writtenAt_[FormatReroId(outcome.reroId)] = TimeOfDay();
    } else {
        ++failedAttempts_;
    }
    view_.SetCounterText(WriteCounterText(book_.Written(), failedAttempts_, anyWritten_ ? &lastWritten_ : nullptr));
}

std::string RunPresenter::WrittenAt(const ReroId& reroId) const {
    const auto found = writtenAt_.find(FormatReroId(reroId));
    return found == writtenAt_.end() ? std::string() : found->second;
}

std::string RunPresenter::LogFolder() const { return !logFolder_.empty() ? logFolder_ : UserLogFolder(); }

bool RunPresenter::OpenDayLog(CardLog& log) {
    const std::string folder = LogFolder();
    std::string error = kNoLogFolderText;
    if (folder.empty() || !MakeFolders(folder, error)) {
        TellLogProblem(error);
        return false;
    }
    const std::time_t now = std::time(nullptr);
    const std::string first = JoinPath(folder, DayLogName(now));
    bool held = false;
    if (openLog_(log, first, error, held)) {
        NoteOlderShape(first, log);
        return true;
    }
    if (!held) {
        TellLogProblem(error);
        return false;
    }
    const std::string heldText = error;
    for (int n = 2; n <= kDayLogFiles; ++n) {
        const std::string name = DayLogName(now, n);
        const std::string path = JoinPath(folder, name);
        if (openLog_(log, path, error, held)) {
            if (heldDayLog_ != first) {
                heldDayLog_ = first;
                const std::string text = DayLogGoesOnText(heldText, name);
                host_.ShowBox(text, Buttons::Ok);
                view_.SetStatusText(text);
            }
            NoteOlderShape(path, log);
            return true;
        }
        if (!held) break;  // a file that cannot be used for another reason: said as it is
    }
    TellLogProblem(held ? heldText : error);
    return false;
}

// A day log of the older shape: its lines go to another file, said once.
void RunPresenter::NoteOlderShape(const std::string& path, const CardLog& log) {
    if (log.Name() == path) return;
    if (!noticeShown_) host_.ShowBox(OlderLogText(path, log.Name()), Buttons::Ok);
    noticeShown_ = true;
}

bool RunPresenter::OpenListJournal(const ListId& list, CardLog& log, CardsOfJournal& cards) {
    const std::string folder = LogFolder();
    std::string error = kNoLogFolderText;
    if (folder.empty() || !MakeFolders(folder, error) || !log.Open(JoinPath(folder, ListJournalName(list)), error)) {
        TellLogProblem(error);
        return false;
    }
    // Every card's lines in time order across the files: the journals of
    // the lists, and the day logs (one that cannot be read tells nothing).
    std::vector<JournalLine> lines;
    ReadJournals(LogFilesIn(folder), lines, error);
    cards.NoteAll(lines);
    return true;
}

void RunPresenter::LogAttempt(const std::string& runId, const CustomerId& customerId, const WriteOutcome& outcome) {
    CardLog log;
    if (!OpenDayLog(log)) return;
    LogAttempt(log, runId, customerId, outcome);
}

void RunPresenter::LogAttempt(CardLog& log, const std::string& runId, const CustomerId& customerId,
                              const WriteOutcome& outcome) {
    std::string error;
    if (log.Append(AttemptLogEntry(std::time(nullptr), runId, customerId, 0, outcome), error)) {
        logProblemShown_ = false;
    } else {
        TellLogProblem(error);
    }
}

void RunPresenter::TellLogProblem(const std::string& error) {
    const std::string text = LogProblemText(error);
    if (!logProblemShown_) host_.ShowBox(text, Buttons::Ok);
    logProblemShown_ = true;
    view_.SetStatusText(text);
}

}  // namespace ictag
