#include "rero/CardStack.h"

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

// One run from its first card to its end.
class CardRun {
public:
    CardRun(Operator& op, ReaderLink& link, DiroraState& state, Clock& clock, const StackOptions& options,
            StackListener& listener)
        : op_(op),
          link_(link),
          state_(state),
          clock_(clock),
          options_(options),
          listener_(listener),
          book_(options.book != nullptr ? *options.book : ownBook_),
          ownQueue_(options.records != nullptr ? options.firstRow : 1,
                    options.records != nullptr ? options.records->Count() : options.count),
          queue_(options.queue != nullptr ? *options.queue : ownQueue_),
          ownJournal_(options.log, options.cards),
          journal_(options.journal != nullptr ? *options.journal : ownJournal_) {}

    StackSummary Run();

private:
    enum class WaitEnd { Card, Stopped, ReaderLost, Finished };

    // Asks for a stop request and tells the listener of one it has not heard yet.
    StopRequest CheckStop(bool writing);
    // Polls until a card is laid that this run may write and the queue
    // gives it a row; `reroId` is its ID, `row` its row.
    WaitEnd WaitForCard(ReroId& reroId, int& row);
    // With records: whether the card laid may claim a row, by what the
    // journal tells of it (a card that holds another row of the list, or a
    // row of another list, may not; the listener was told).
    bool MayClaim(const ReroId& reroId);
    // With a queue of the run's own and records: the rows that the journal
    // tells are on cards (with `resume`), and the cards whose write of a row
    // was cut off.
    void TellQueue();
    // One attempt at the card; false when the run ends with it.
    bool Attempt(const RunSlot& slot, const ReroId& reroId, const std::uint8_t (&image)[kTagImageSize]);
    // The line of the card's write begun (`started`) or ended; false when
    // it could not be kept (the run stops).
    bool Log(const RunSlot& slot, const WriteOutcome& outcome, bool started);
    // The run ends `end`; the first end set stands.
    void End(RunEnd end) {
        if (!ended_) summary_.end = end;
        ended_ = true;
    }
    // The form's image, or every row's, with the reader's customer ID.
    bool BuildImages();
    // After a hang-up: true when the run goes on with the reader found again.
    bool ReaderBackAgain();
    // The slot of row `row` of the queue (0: none free now).
    RunSlot SlotOf(int row) const;

    Operator& op_;
    ReaderLink& link_;
    DiroraState& state_;
    Clock& clock_;
    const StackOptions& options_;
    StackListener& listener_;
    StackSummary summary_;
    CardBook ownBook_;
    CardBook& book_;
    LocalRowQueue ownQueue_;
    RowQueue& queue_;
    LogJournal ownJournal_;
    Journal& journal_;
    // The cards this run attempted: whether each was a retry, and its last result.
    struct Attempted {
        bool retried = false;
        bool good = false;
    };
    std::map<std::uint64_t, Attempted> attempted_;
    std::vector<RecordImage> images_;
    StopRequest heard_ = StopRequest::None;
    bool ended_ = false;
    bool logFailed_ = false;
    // The card the last poll found on the reader; none once it is empty.
    bool onReader_ = false;
    ReroId onReaderId_ = {};
};

StopRequest CardRun::CheckStop(bool writing) {
    const StopRequest request = listener_.Stop();
    // Requests are ranked by their enum values and only a rise is reported, so polling the same
    // request again does not repeat the message.
    if (static_cast<int>(request) > static_cast<int>(heard_)) {
        heard_ = request;
        listener_.StopHeard(request, writing);
    }
    return request;
}

RunSlot CardRun::SlotOf(int row) const {
    RunSlot slot;
    slot.total = queue_.Total();
    if (options_.records != nullptr) {
        slot.row = row;
        slot.card = row > 0 ? row - options_.firstRow + 1 : 0;
    } else {
        slot.card = row;
    }
    return slot;
}

CardRun::WaitEnd CardRun::WaitForCard(ReroId& reroId, int& row) {
    // A fast poll that finds no card is not repeated: a second one confirms it.
    const int emptyPollsNeeded = link_.FastInUse() ? 2 : 1;
    int emptyPolls = 0;
    // A card laid while every row left was being written elsewhere: it
    // asks again at every poll while it lies there.
    bool awaitingRow = false;
    bool again = false;  // the operator chose to write the card laid once more
    for (;;) {
        if (CheckStop(false) != StopRequest::None) return WaitEnd::Stopped;
        if (queue_.Finished()) return WaitEnd::Finished;
        const Deadline nextPoll(clock_, kCardPollPeriodMs);
        ReroId seen;
        if (PollForCard(link_, state_.reader, seen)) {
            emptyPolls = 0;
            const bool laid = !onReader_ || std::memcmp(seen, onReaderId_, sizeof seen) != 0;
            onReader_ = true;
            std::memcpy(onReaderId_, seen, sizeof seen);
            if (laid && options_.records != nullptr) {
                awaitingRow = MayClaim(seen);
                again = false;
            } else if (laid) {
                const bool written = book_.Of(seen) == CardBook::State::Written;
                again = written && listener_.WriteAgain(seen);
                awaitingRow = !written || again;
                if (!awaitingRow) listener_.AlreadyWritten(seen);
            }
            if (awaitingRow) {
                const RowClaim claim = queue_.Claim(seen, again);
                switch (claim.kind) {
                    case RowClaim::Kind::Row:
                        std::memcpy(reroId, seen, sizeof seen);
                        row = claim.row;
                        return WaitEnd::Card;
                    case RowClaim::Kind::Held:
                        awaitingRow = false;
                        listener_.AlreadyWritten(seen);
                        break;
                    case RowClaim::Kind::Wait:
                        break;
                    case RowClaim::Kind::Done:
                        return WaitEnd::Finished;
                }
            }
        } else {
            if (link_.Line().HungUp()) return WaitEnd::ReaderLost;
            if (++emptyPolls >= emptyPollsNeeded) onReader_ = awaitingRow = false;
        }
        if (!nextPoll.Passed()) clock_.SleepMs(static_cast<unsigned>(nextPoll.LeftMs()));
    }
}

bool CardRun::MayClaim(const ReroId& reroId) {
    CardsOfJournal::Card card;
    if (!journal_.CardOf(FormatReroId(reroId), card)) return true;
    const bool ours = !options_.list.sha256.empty() && card.listSha256 == options_.list.sha256;
    if (ours && card.kind == CardsOfJournal::Card::Kind::Holds && card.row > 0) {
        // Its own row again (a run from that row), or none.
        if (card.row == queue_.Next()) return true;
        listener_.HoldsRow(reroId, card);
        return false;
    }
    if (!ours && card.kind == CardsOfJournal::Card::Kind::Holds && !card.listSha256.empty() && !options_.overwrite &&
        !listener_.OverwriteOtherList(reroId, card)) {
        return false;
    }
    return true;
}

void CardRun::TellQueue() {
    if (options_.queue != nullptr || options_.records == nullptr || options_.cards == nullptr) return;
    const int last = options_.records->Count();
    const std::set<int> held = options_.cards->RowsHeld(options_.list.sha256);
    if (options_.resume) {
        for (int row : held) {
            if (row < options_.firstRow || row > last) continue;
            ownQueue_.WrittenBefore(row);
            ++summary_.heldBefore;
        }
        if (summary_.heldBefore > 0)
            listener_.Resuming(summary_.heldBefore, options_.records->Count(), ownQueue_.FirstNotWritten());
    }
    for (const auto& [row, card] : options_.cards->PartialRows(options_.list.sha256))
        if (row >= options_.firstRow && row <= last && held.count(row) == 0) ownQueue_.CutOff(row, card);
}

bool CardRun::Log(const RunSlot& slot, const WriteOutcome& outcome, bool started) {
    CardLogEntry entry = AttemptLogEntry(options_.now ? options_.now() : std::time(nullptr), options_.runId,
                                         state_.reader.customerId, slot.row, outcome);
    entry.started = started;
    entry.reader = options_.reader;
    if (options_.records != nullptr) {
        entry.list = options_.list;
        const std::size_t index = static_cast<std::size_t>(slot.row - 1);
        if (options_.keys != nullptr && index < options_.keys->size()) entry.key = (*options_.keys)[index];
    }
    if (journal_.Record(entry, summary_.logError)) return true;
    logFailed_ = true;
    return false;
}

bool CardRun::Attempt(const RunSlot& slot, const ReroId& reroId, const std::uint8_t (&image)[kTagImageSize]) {
    const bool retry = book_.Of(reroId) == CardBook::State::Failed;
    listener_.CardStarted(slot, reroId, retry);
    WriteOptions write;
    write.verify = options_.verify;
    write.stopNow = [this] { return CheckStop(true) == StopRequest::Now; };
    write.betweenReads = [this] { CheckStop(true); };
    WriteOutcome outcome;
    std::memcpy(outcome.reroId, reroId, sizeof outcome.reroId);
    const int row = options_.records != nullptr ? slot.row : slot.card;
    // On the disk before the first block: a run that dies during the card
    // leaves the line that says which row it was getting.
    WriteOutcome begun = outcome;
    begun.imageSha256 = Sha256Of(image, kTagImageSize);
    if (!Log(slot, begun, true)) {
        queue_.Release(row, reroId);
        End(RunEnd::LogFailed);
        queue_.Close();
        return false;
    }
    WriteImage(op_, link_, image, write, outcome);

    const bool good = outcome.result == WriteOutcome::Result::Written;
    book_.Note(reroId, good);
    Attempted& card = attempted_[CardKey(reroId)];
    card.retried = card.retried || retry;
    card.good = good;
    if (good) ++summary_.written;
    else if (outcome.result == WriteOutcome::Result::NotVerified)
        ++summary_.notVerified;
    else
        ++summary_.failed;
    Log(slot, outcome, false);
    if (good) queue_.Complete(row, reroId);
    else
        queue_.Release(row, reroId);
    listener_.CardDone(slot, outcome, retry);

    if (outcome.interrupted) {
        End(RunEnd::StoppedBetweenBlocks);
        return false;
    }
    // A journal that cannot be written, or the first failure with
    // stopOnError, ends the whole run: every reader after its card.
    if (logFailed_) {
        End(RunEnd::LogFailed);
        queue_.Close();
        return false;
    }
    if (!good && options_.stopOnError) {
        End(RunEnd::StoppedOnError);
        queue_.Close();
        return false;
    }
    // A stop asked for during the card ends the run after it.
    if (heard_ != StopRequest::None) {
        End(RunEnd::Stopped);
        return false;
    }
    return true;
}

bool CardRun::BuildImages() {
    // The form needs images_[0] to exist before it is built.
    images_.assign(1, RecordImage{});
    const Records* records = options_.records;
    op_.BeginWaitCursor();
    const bool built = records != nullptr ? BuildRecordImages(op_, state_.reader.customerId, *records,
                                                              options_.firstRow, images_, summary_.refusal)
                                          : BuildFormImage(op_, state_, images_[0].bytes) != 0;
    op_.EndWaitCursor();
    return built;
}

bool CardRun::ReaderBackAgain() {
    if (!options_.findReaderAgain) {
        End(RunEnd::ReaderLost);
        return false;
    }
    switch (options_.findReaderAgain()) {
        case ReaderBack::Same:
            break;
        case ReaderBack::OtherAccepted:
            // The images carry the customer ID: made again for this reader.
            if (!BuildImages()) {
                End(RunEnd::RefusedForOtherReader);
                return false;
            }
            break;
        case ReaderBack::Other:
            End(RunEnd::ReaderChanged);
            return false;
        case ReaderBack::Stopped:
            End(RunEnd::Stopped);
            return false;
        case ReaderBack::GaveUp:
        case ReaderBack::NotNeeded:
            End(RunEnd::ReaderLost);
            return false;
    }
    onReader_ = false;
    return true;
}

StackSummary CardRun::Run() {
    // One image for the form, or one per row, all built before the first card.
    const Records* records = options_.records;
    if (!BuildImages()) {
        End(RunEnd::Refused);
        return summary_;
    }
    TellQueue();

    for (;;) {
        if (queue_.Finished()) break;
        listener_.WaitingForCard(SlotOf(queue_.Next()), onReader_);
        ReroId reroId;
        int row = 0;
        const WaitEnd end = WaitForCard(reroId, row);
        if (end == WaitEnd::Finished) break;
        if (end == WaitEnd::Stopped) {
            End(RunEnd::Stopped);
            break;
        }
        if (end == WaitEnd::ReaderLost) {
            if (!ReaderBackAgain()) break;
            continue;
        }
        const RecordImage& image = images_[records != nullptr ? static_cast<std::size_t>(row - options_.firstRow) : 0];
        if (!Attempt(SlotOf(row), reroId, image.bytes)) break;
        if (link_.Line().HungUp() && !ReaderBackAgain()) break;
    }
    const int total = queue_.Total();
    if (total > 0) summary_.notReached = total - queue_.Written();
    if (records != nullptr) summary_.nextRow = queue_.FirstNotWritten();
    for (const auto& [key, card] : attempted_) {
        summary_.retried += card.retried;
        summary_.leftFailed += !card.good;
    }
    return summary_;
}

}  // namespace

CardBook::State CardBook::Of(const ReroId& id) const {
    const auto found = cards_.find(CardKey(id));
    return found == cards_.end() ? State::New : found->second.state;
}

bool CardBook::Note(const ReroId& id, bool good) {
    Card& card = cards_[CardKey(id)];
    const bool retry = card.state == State::Failed;
    if (retry) card.retried = true;
    card.state = good ? State::Written : State::Failed;
    return retry;
}

int CardBook::Written() const {
    int n = 0;
    for (const auto& [key, card] : cards_) n += card.state == State::Written;
    return n;
}

int CardBook::LeftFailed() const {
    int n = 0;
    for (const auto& [key, card] : cards_) n += card.state == State::Failed;
    return n;
}

// Counts cards, not attempts.
int CardBook::Retried() const {
    int n = 0;
    for (const auto& [key, card] : cards_) n += card.retried;
    return n;
}

StackSummary WriteStack(Operator& op, ReaderLink& link, DiroraState& state, Clock& clock, const StackOptions& options,
                        StackListener& listener) {
    // Each call starts with a fresh summary; what is known of earlier cards comes only through
    // options.book.
    return CardRun(op, link, state, clock, options, listener).Run();
}

}  // namespace ictag
