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
          book_(options.book != nullptr ? *options.book : ownBook_),
          cards_(options.cards != nullptr ? *options.cards : ownCards_) {}

    StackSummary Run();

private:
    enum class WaitEnd { Card, Stopped, ReaderLost };

    // Asks for a stop request and tells the listener of one it has not heard yet.
    StopRequest CheckStop(bool writing);
    // Polls until a card is laid that this run may write; `reroId` is its
    // ID, and with records `row` the row it gets (`slot.row`, or the row
    // whose write on it was cut off).
    WaitEnd WaitForCard(const RunSlot& slot, ReroId& reroId, int& row);
    // With records: the row the card laid gets when `next` is the next row;
    // 0: none (the listener was told why).
    int RowForCard(const ReroId& reroId, int next);
    // One attempt at the card; false when the run ends with it.
    bool Attempt(const RunSlot& slot, const ReroId& reroId, const std::uint8_t (&image)[kTagImageSize]);
    // The line of the card's write begun (`started`) or ended; false when
    // it could not be written (the run stops).
    bool Log(const RunSlot& slot, const WriteOutcome& outcome, bool started);
    // With records: the first row from `firstRow` that no card holds; 0: none.
    int NextRow() const;
    char& Done(int row) { return done_[static_cast<std::size_t>(row - options_.firstRow)]; }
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
    CardsOfJournal ownCards_;
    CardsOfJournal& cards_;
    // With records, by row from `firstRow`: a card holds it.
    std::vector<char> done_;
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

int CardRun::NextRow() const {
    for (std::size_t i = 0; i < done_.size(); ++i)
        if (!done_[i]) return options_.firstRow + static_cast<int>(i);
    return 0;
}

int CardRun::RowForCard(const ReroId& reroId, int next) {
    const CardsOfJournal::Card* card = cards_.Of(FormatReroId(reroId));
    if (card == nullptr) return next;
    const int last = options_.firstRow + static_cast<int>(done_.size()) - 1;
    const bool ours = !options_.list.sha256.empty() && card->listSha256 == options_.list.sha256;
    if (ours && card->kind == CardsOfJournal::Card::Kind::Holds && card->row > 0) {
        // Its own row again (a run from that row), or none.
        if (card->row == next) return next;
        listener_.HoldsRow(reroId, *card);
        return 0;
    }
    if (ours && card->kind == CardsOfJournal::Card::Kind::Partial && card->row >= options_.firstRow &&
        card->row <= last && !Done(card->row)) {
        return card->row;  // the row whose write on it was cut off
    }
    if (!ours && card->kind == CardsOfJournal::Card::Kind::Holds && !card->listSha256.empty() && !options_.overwrite &&
        !listener_.OverwriteOtherList(reroId, *card)) {
        return 0;
    }
    return next;
}

CardRun::WaitEnd CardRun::WaitForCard(const RunSlot& slot, ReroId& reroId, int& row) {
    const int next = slot.row;  // `row` may be the slot's own
    // A fast poll that finds no card is not repeated: a second one confirms it.
    const int emptyPollsNeeded = link_.Timing().fast ? 2 : 1;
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
            if (laid && options_.records != nullptr) {
                // A list's cards by what the journal and this run know of them.
                const int given = RowForCard(seen, next);
                if (given > 0) {
                    row = given;
                    std::memcpy(reroId, seen, sizeof seen);
                    return WaitEnd::Card;
                }
            } else if (laid) {
                if (book_.Of(seen) != CardBook::State::Written || listener_.WriteAgain(seen)) {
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

bool CardRun::Log(const RunSlot& slot, const WriteOutcome& outcome, bool started) {
    CardLogEntry entry = AttemptLogEntry(options_.now ? options_.now() : std::time(nullptr), options_.runId,
                                         state_.reader.customerId, slot.row, outcome);
    entry.started = started;
    if (options_.records != nullptr) {
        entry.list = options_.list;
        const std::size_t index = static_cast<std::size_t>(slot.row - 1);
        if (options_.keys != nullptr && index < options_.keys->size()) entry.key = (*options_.keys)[index];
    }
    // What the card holds now, for the cards laid after it.
    const std::vector<JournalLine> lines = ParseJournal(std::string(kCardLogHeader) + "\r\n" + CardLogLine(entry) +
                                                        "\r\n");
    cards_.NoteAll(lines);
    if (options_.log == nullptr) return true;
    if (!options_.log->StillThere(summary_.logError) || !options_.log->Append(entry, summary_.logError)) {
        logFailed_ = true;
        return false;
    }
    return true;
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
    // On the disk before the first block: a run that dies during the card
    // leaves the line that says which row it was getting.
    WriteOutcome begun = outcome;
    begun.imageSha256 = Sha256Of(image, kTagImageSize);
    if (!Log(slot, begun, true)) {
        End(RunEnd::LogFailed);
        return false;
    }
    WriteImage(op_, link_, image, write, outcome);

    const bool good = outcome.result == WriteOutcome::Result::Written;
    book_.Note(reroId, good);
    Attempted& card = attempted_[Key(reroId)];
    card.retried = card.retried || retry;
    card.good = good;
    if (options_.records != nullptr) Done(slot.row) = good;
    if (good) ++summary_.written;
    else if (outcome.result == WriteOutcome::Result::NotVerified)
        ++summary_.notVerified;
    else
        ++summary_.failed;
    Log(slot, outcome, false);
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
    if (records != nullptr) {
        done_.assign(images_.size(), 0);
        if (options_.resume) {
            for (int row : cards_.RowsHeld(options_.list.sha256)) {
                if (row < options_.firstRow || row >= options_.firstRow + total) continue;
                Done(row) = true;
                ++summary_.heldBefore;
            }
            if (summary_.heldBefore > 0) listener_.Resuming(summary_.heldBefore, records->Count(), NextRow());
        }
    }
    for (;;) {
        if (records == nullptr && total > 0 && summary_.written == total) break;
        const int next = records != nullptr ? NextRow() : 0;
        if (records != nullptr && next == 0) break;
        RunSlot slot{summary_.written + summary_.heldBefore + 1, total, next};
        listener_.WaitingForCard(slot, onReader_);
        ReroId reroId;
        const WaitEnd end = WaitForCard(slot, reroId, slot.row);
        if (end == WaitEnd::Stopped) {
            End(RunEnd::Stopped);
            break;
        }
        if (end == WaitEnd::ReaderLost) {
            if (!ReaderBackAgain()) break;
            continue;
        }
        const RecordImage& image =
            images_[records != nullptr ? static_cast<std::size_t>(slot.row - options_.firstRow) : 0];
        if (!Attempt(slot, reroId, image.bytes)) break;
        if (link_.Line().HungUp() && !ReaderBackAgain()) break;
    }
    if (records != nullptr) {
        for (char done : done_) summary_.notReached += !done;
        summary_.nextRow = NextRow();
    } else if (total > 0) {
        summary_.notReached = total - summary_.written;
    }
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
