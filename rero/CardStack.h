// Runs over many cards: one form, or one record per card, written to card
// after card as they are laid on the reader. A card whose write failed is
// written again when it is laid again; a card written well in the run is not.
#pragma once

#include <csignal>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "platform/Operator.h"
#include "reader/Clock.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "rero/CardLog.h"
#include "rero/DiroraState.h"
#include "rero/Records.h"
#include "rero/TagWriting.h"

namespace ictag {

// Polls while a run waits for a card start at least this far apart, so that
// a reader that fails at once is not polled in a tight loop.
inline constexpr unsigned kCardPollPeriodMs = 50;

// Told when a card written well in this run is laid again (it is not written again).
inline constexpr const char* kAlreadyWrittenMessage = "このカードはこの実行で書き込み済みです";
// How the dialog acknowledges a first request to stop.
inline constexpr const char* kStoppingAfterCardMessage = "このカードの後で停止します";
// A run whose reader's line hung up looks for it again this often.
inline constexpr unsigned kReaderLookPeriodMs = 1000;

// How a run's look for its reader after a hang-up ended.
enum class ReaderBack {
    Same,           // the reader with the customer ID before is back
    OtherAccepted,  // another customer ID, and the operator chose to go on with it
    Other,          // another customer ID: the run stops (its port is closed)
    Stopped,        // a stop was asked for meanwhile
    GaveUp,         // the operator gave up at the no-reader prompt
};

enum class StopRequest {
    None,
    AfterCard,  // end the run once the current card's write has ended (at once while waiting)
    Now,        // stop at once, between two blocks of the current card
};

// The operator's requests to stop a run (Ctrl-C, the dialog's 停止): the
// first ends the run after the current card, the second stops it between
// two blocks. Safe to make from a signal handler.
class StopRequests {
public:
    void Ask() {
        if (level_ < 2) level_ = level_ + 1;
    }
    void AskNow() { level_ = 2; }
    void Clear() { level_ = 0; }
    StopRequest Level() const {
        return level_ >= 2 ? StopRequest::Now : level_ == 1 ? StopRequest::AfterCard : StopRequest::None;
    }

private:
    volatile std::sig_atomic_t level_ = 0;
};

// Which cards a run has met, and how their last attempt ended. A run keeps
// one; whoever wants the cards of several runs may keep a longer one.
class CardBook {
public:
    enum class State { New, Written, Failed };
    State Of(const ReroId& id) const;
    // Notes an attempt: `good` when the card was written well. Returns true
    // when the card had failed before (the attempt was a retry).
    bool Note(const ReroId& id, bool good);
    int Written() const;     // cards whose last attempt was good
    int LeftFailed() const;  // cards whose last attempt failed
    int Retried() const;     // cards attempted again after an attempt that failed

private:
    struct Card {
        State state = State::New;
        bool retried = false;
    };
    std::map<std::uint64_t, Card> cards_;
};

// Where a run stands when a card is awaited or written.
struct RunSlot {
    int card = 1;   // 1 + the cards written well so far
    int total = 0;  // the cards the run is to write (its rows, with records); 0: until stopped
    int row = 0;    // with records: the row this card gets; else 0
};

// What the run tells its caller, and asks it. Nothing here opens a box: a
// card's problem is the caller's to show (WriteProblemText).
class StackListener {
public:
    virtual ~StackListener() = default;
    // Asked before every poll, between every two blocks and between the
    // reads of a read-back.
    virtual StopRequest Stop() { return StopRequest::None; }
    // A stop request was seen the first time; `writing`: a card is being
    // written (else the run was waiting for one, and ends now).
    virtual void StopHeard(StopRequest /*request*/, bool /*writing*/) {}
    // A card is awaited; `takeOffFirst`: the card on the reader must go first.
    virtual void WaitingForCard(const RunSlot& /*slot*/, bool /*takeOffFirst*/) {}
    // A card written well in this run was laid again: told once each time
    // it is laid; it is not written.
    virtual void AlreadyWritten(const ReroId& /*reroId*/) {}
    // `retry`: the card's last attempt in this run failed.
    virtual void CardStarted(const RunSlot& /*slot*/, const ReroId& /*reroId*/, bool /*retry*/) {}
    // The attempt has ended (Written, Failed or NotVerified) and its log
    // line is written, when there is a log.
    virtual void CardDone(const RunSlot& /*slot*/, const WriteOutcome& /*outcome*/, bool /*retry*/) {}
    // The reader's line hung up: its port is closed and the run looks for a
    // reader with the customer ID `customerId` (four hexadecimal digits).
    // Told once for each hang-up.
    virtual void ReaderGone(const std::string& /*customerId*/) {}
    // true: look for the reader round after round, until it is back or a
    // stop is asked for; false: after each round without it, the no-reader
    // prompt asks whether to look again.
    virtual bool KeepLookingForReader() { return false; }
};

struct StackOptions {
    int count = 1;  // cards to write well; 0: until stopped (without records)
    // One row per card, in order from `firstRow` (1-based) to the last:
    // the run ends when every row has its card. nullptr: the form.
    const Records* records = nullptr;
    int firstRow = 1;
    bool stopOnError = false;  // end the run at the first attempt that failed
    bool verify = false;
    CardLog* log = nullptr;  // a line per attempt; nullptr: none
    // The cards met before this run (the dialog's since its start, say): a
    // card written well there is not written again, one that failed is
    // retried; the run notes its attempts in it. nullptr: this run's cards only.
    CardBook* book = nullptr;
    std::string runId;  // names the run in the log
    // Looks for the reader after its line hung up (DiroraCore sets it).
    // Unset: the run ends there.
    std::function<ReaderBack()> findReaderAgain;
    // The log's clock; unset: the system's.
    std::function<std::time_t()> now;
};

// How a run ended, each case named for what the operator is told of it.
enum class RunEnd {
    Done,                  // every card of `count`, or every row, has its card
    Stopped,               // a stop request ended it: after a card, while a card or the reader was awaited
    StoppedBetweenBlocks,  // a second stop request ended it between two blocks of a card
    StoppedOnError,        // an attempt failed, and the run was to stop at the first that did
    ReaderLost,            // the reader's line hung up, and it was not found again
    ReaderChanged,         // ...a reader of another customer ID was found instead: the run stopped
    LogFailed,             // the log could not take a line: the run stopped before the next card
    Refused,               // the form (its message was shown) or a row was refused: no card was touched
    // After a hang-up the operator went on with a reader of another customer
    // ID, whose images were refused; cards may have been written before.
    RefusedForOtherReader,
};

// The operator stopped the run (after a card, or between two blocks).
inline bool StoppedByOperator(RunEnd end) { return end == RunEnd::Stopped || end == RunEnd::StoppedBetweenBlocks; }
// The run ended without its reader.
inline bool ReaderGoneAtEnd(RunEnd end) { return end == RunEnd::ReaderLost || end == RunEnd::ReaderChanged; }
// The run was refused before a card could be written (or, for another
// reader, before the next).
inline bool RefusedAtEnd(RunEnd end) { return end == RunEnd::Refused || end == RunEnd::RefusedForOtherReader; }

struct StackSummary {
    RunEnd end = RunEnd::Done;
    RecordRefusal refusal;  // with records, when refused: the row refused, and why
    // Why the log could not take a line; empty while it took every one. Set
    // with LogFailed, and with a stop that came in the same card.
    std::string logError;
    int written = 0;      // cards written well (and verified, with verify)
    int failed = 0;       // attempts that failed: a block not taken or reading back different, or stopped
    int notVerified = 0;  // attempts whose read-back failed
    int retried = 0;      // cards written again after an attempt that failed (in this run)
    int notReached = 0;   // cards of `count`, or rows, not written well; 0 for a run until stopped
    int leftFailed = 0;   // cards this run attempted whose last attempt failed
    int nextRow = 0;      // with records: the row the next card would get; 0 when every row has its card
};

// Refills the form from the controls and builds its image once (or, with
// records, the image of every row from `firstRow`, before the first card),
// then writes card after card until `options.count` cards are written well
// (0: until stopped), or every row has its card. Each card is awaited by polling (no card
// prompt): a card that is laid (seen after the reader was empty, or with
// another ID than the card before) is written unless it was written well
// in this run, which is told once instead; a card whose attempt failed is
// written again when it is laid again, and its attempt used up no card of
// `count`. A reader is empty after a poll that finds no card (two in a row
// with the fast link, whose polls are not repeated).
StackSummary WriteStack(Operator& op, ReaderLink& link, DiroraState& state, Clock& clock, const StackOptions& options,
                        StackListener& listener);

}  // namespace ictag
