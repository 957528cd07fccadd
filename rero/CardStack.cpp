#include "rero/CardStack.h"

#include <cstring>
#include <vector>

#include "rero/ReroIdentification.h"

namespace ictag {
namespace {

std::uint64_t Key(const ReroId& id) {
    std::uint64_t key = 0;
    for (std::uint8_t byte : id) key = key << 8 | byte;
    return key;
}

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
          book_(options.book != nullptr ? *options.book : ownBook_) {}

    StackSummary Run();

private:
    enum class WaitEnd { Card, Stopped, ReaderLost };

    // Asks for a stop request and tells the listener of one it has not heard yet.
    StopRequest CheckStop(bool writing);
    // Polls until a card is laid that this run may write; `reroId` is its ID.
    WaitEnd WaitForCard(ReroId& reroId);
    // One attempt at the card; false when the run ends with it.
    bool Attempt(const RunSlot& slot, const ReroId& reroId, const std::uint8_t (&image)[kTagImageSize]);
    void Log(const RunSlot& slot, const WriteOutcome& outcome);
    // The run ends `end`; the first end set stands.
    void End(RunEnd end) {
        if (!ended_) summary_.end = end;
        ended_ = true;
    }
    // The form's image, or every row's, with the reader's customer ID.
    bool BuildImages();
    // After a hang-up: true when the run goes on with the reader found again.
    bool ReaderBackAgain();

    Operator& op_;
    ReaderLink& link_;
    DiroraState& state_;
    Clock& clock_;
    const StackOptions& options_;
    StackListener& listener_;
    StackSummary summary_;
    CardBook ownBook_;
    CardBook& book_;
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
    if (static_cast<int>(request) > static_cast<int>(heard_)) {
        heard_ = request;
        listener_.StopHeard(request, writing);
    }
    return request;
}

CardRun::WaitEnd CardRun::WaitForCard(ReroId& reroId) {
    // A fast poll that finds no card is not repeated: a second one confirms it.
    const int emptyPollsNeeded = link_.FastInUse() ? 2 : 1;
    int emptyPolls = 0;
    for (;;) {
        if (CheckStop(false) != StopRequest::None) return WaitEnd::Stopped;
        const Deadline nextPoll(clock_, kCardPollPeriodMs);
        ReroId seen;
        if (PollForCard(link_, state_.reader, seen)) {
            emptyPolls = 0;
            const bool laid = !onReader_ || std::memcmp(seen, onReaderId_, sizeof seen) != 0;
            onReader_ = true;
            std::memcpy(onReaderId_, seen, sizeof seen);
            if (laid) {
                if (book_.Of(seen) != CardBook::State::Written) {
                    std::memcpy(reroId, seen, sizeof seen);
                    return WaitEnd::Card;
                }
                listener_.AlreadyWritten(seen);
            }
        } else {
            if (link_.Line().HungUp()) return WaitEnd::ReaderLost;
            if (++emptyPolls >= emptyPollsNeeded) onReader_ = false;
        }
        if (!nextPoll.Passed()) clock_.SleepMs(static_cast<unsigned>(nextPoll.LeftMs()));
    }
}

void CardRun::Log(const RunSlot& slot, const WriteOutcome& outcome) {
    if (options_.log == nullptr) return;
    const CardLogEntry entry = AttemptLogEntry(options_.now ? options_.now() : std::time(nullptr), options_.runId,
                                               state_.reader.customerId, slot.row, outcome);
    if (!options_.log->Append(entry, summary_.logError)) logFailed_ = true;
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
    WriteImage(op_, link_, image, write, outcome);

    const bool good = outcome.result == WriteOutcome::Result::Written;
    book_.Note(reroId, good);
    Attempted& card = attempted_[Key(reroId)];
    card.retried = card.retried || retry;
    card.good = good;
    if (good) ++summary_.written;
    else if (outcome.result == WriteOutcome::Result::NotVerified)
        ++summary_.notVerified;
    else
        ++summary_.failed;
    Log(slot, outcome);
    listener_.CardDone(slot, outcome, retry);

    if (outcome.interrupted) {
        End(RunEnd::StoppedBetweenBlocks);
        return false;
    }
    if (logFailed_) {
        End(RunEnd::LogFailed);
        return false;
    }
    if (!good && options_.stopOnError) {
        End(RunEnd::StoppedOnError);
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

    const int total = records != nullptr ? static_cast<int>(images_.size()) : options_.count;
    for (;;) {
        if (total > 0 && summary_.written == total) break;
        const RunSlot slot{summary_.written + 1, total, records != nullptr ? options_.firstRow + summary_.written : 0};
        listener_.WaitingForCard(slot, onReader_);
        ReroId reroId;
        const WaitEnd end = WaitForCard(reroId);
        if (end == WaitEnd::Stopped) {
            End(RunEnd::Stopped);
            break;
        }
        if (end == WaitEnd::ReaderLost) {
            if (!ReaderBackAgain()) break;
            continue;
        }
        const RecordImage& image = images_[records != nullptr ? static_cast<std::size_t>(summary_.written) : 0];
        if (!Attempt(slot, reroId, image.bytes)) break;
        if (link_.Line().HungUp() && !ReaderBackAgain()) break;
    }
    if (total > 0) summary_.notReached = total - summary_.written;
    if (records != nullptr && summary_.notReached > 0) summary_.nextRow = options_.firstRow + summary_.written;
    for (const auto& [key, card] : attempted_) {
        summary_.retried += card.retried;
        summary_.leftFailed += !card.good;
    }
    return summary_;
}

}  // namespace

CardBook::State CardBook::Of(const ReroId& id) const {
    const auto found = cards_.find(Key(id));
    return found == cards_.end() ? State::New : found->second.state;
}

bool CardBook::Note(const ReroId& id, bool good) {
    Card& card = cards_[Key(id)];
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

int CardBook::Retried() const {
    int n = 0;
    for (const auto& [key, card] : cards_) n += card.retried;
    return n;
}

StackSummary WriteStack(Operator& op, ReaderLink& link, DiroraState& state, Clock& clock, const StackOptions& options,
                        StackListener& listener) {
    return CardRun(op, link, state, clock, options, listener).Run();
}

}  // namespace ictag
