// The request/reply exchange with the reader over a serial line, and the two
// block commands built on it. The exchange allocates nothing.
#pragma once

#include <cstdint>
#include <string>

#include "reader/Clock.h"
#include "reader/LineTrace.h"
#include "reader/LinkTiming.h"
#include "reader/SerialLine.h"

namespace ictag {

class ReaderLink {
public:
    // With a clock the fast link learns its guard and the reader's pace
    // from the replies; without one it keeps the guard it is given and
    // tells no early or late reply.
    explicit ReaderLink(SerialLine& line, Clock* clock = nullptr) : line_(line), clock_(clock) {}

    // Sends `request` (a complete frame) byte by byte and collects the reply
    // into `reply` (at least kReplyCapacity bytes) until the line has been
    // silent for one read time-out or kMaxReplyBytes bytes have come.
    // Returns the reply's length byte when the bytes received in this exchange
    // start with a whole valid acknowledgement frame; -1 otherwise (invalid
    // request: nothing sent, reply untouched; a byte not written: reply
    // untouched). Positions of `reply` past the bytes received are cleared.
    //
    // After an exchange that failed, the next one first waits until the line
    // has been silent for one read time-out, dropping whatever arrives, so a
    // late answer to a failed request is never taken for the answer to the
    // next one.
    //
    // In fast mode, input already waiting is dropped before each request;
    // the reply also ends once its bytes start with a whole frame (as long
    // as its length byte says) and the guard time passes without a byte; and
    // an exchange whose reply fails is repeated once with the faithful rule
    // before it counts as failed (not after a hang-up or a byte not written).
    //
    // The fast link also notices when the reader's replies stop matching
    // its requests one to one, and counts it (Strays): a byte that the drop
    // before a request discards, a byte that comes after a whole reply
    // within the guard, and a reply that begins too early to be the answer
    // (sooner than this reader has ever answered this kind of request, in
    // the four or more answers it gave, by more than they varied; that
    // exchange fails, and so is repeated the faithful way). The guard, when
    // not fixed, is what the reader's inter-byte gaps show to be needed
    // (never less than kGuardResolutionMs), and the timing's guard until
    // the replies have shown enough gaps; a stray byte widens it, a reply
    // later than this reader's usual widens the next one's to cover the
    // lateness, and a reader that did not answer a fast request but did
    // answer its faithful repeat keeps the timing's guard from then on.
    int ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply);
    // As ExchangeFrame, except that in fast mode a refusal that came whole
    // (one valid frame, then the guard's silence) is taken as the reader's
    // answer: it is not repeated, and the next exchange does not wait for a
    // quiet line first. For the polls of a run that waits for a card, to
    // which "no card" is the usual answer and which are asked again anyway.
    int ExchangeTakingRefusal(const std::uint8_t* request, std::uint8_t* reply);

    // A new timing starts the learning afresh and forgets a reader's
    // demotion (see KeepFaithful).
    void SetTiming(const LinkTiming& timing);
    const LinkTiming& Timing() const { return timing_; }
    // The fast rule is in use: the timing asks for it, and neither
    // HoldFaithful nor KeepFaithful says otherwise.
    bool FastInUse() const { return timing_.fast && !holdFaithful_ && !keptFaithful_; }
    // The guard the next fast reply gets.
    unsigned GuardMs() const;

    // How often the fast link has seen the replies stop matching the
    // requests one to one (bytes dropped or after a whole reply, replies
    // too early); it only grows.
    std::uint64_t Strays() const { return strays_; }
    // While set, every exchange uses the faithful rule (a card whose
    // replies were not one per request is finished so).
    void HoldFaithful(bool hold) { holdFaithful_ = hold; }
    // A card (or dump) saw strays: the second such card of a run keeps the
    // faithful rule for the rest of it (until SetTiming). Returns true when
    // this call made it so.
    bool CardHadStrays();
    bool KeptFaithful() const { return keptFaithful_; }
    bool HeldFaithful() const { return holdFaithful_; }
    // What the card operations tell the operator about the link once in a
    // run (until SetTiming): true the first time for each note.
    enum class Note { CardChecked, ReadsRepeated, KeptFaithful };
    bool FirstNote(Note note) {
        const unsigned bit = 1u << static_cast<unsigned>(note);
        const bool first = (notesSaid_ & bit) == 0;
        notesSaid_ |= bit;
        return first;
    }
    // What ended the last reply collected, and whether it was the faithful
    // repeat of a failed fast exchange.
    ExchangeEnd LastEnd() const { return lastEnd_; }
    bool LastWasRepeat() const { return lastWasRepeat_; }

    // One block write addressed to the card; 1 acknowledged, 0 otherwise.
    int WriteBlock(const std::uint8_t* data4, int block, const std::uint8_t* reroId8);
    // A read of `count` blocks into `reply` (kReplyCapacity bytes); 1 when
    // acknowledged with the 4 * `count` block bytes at frame positions 5
    // onwards, 0 otherwise (an acknowledgement too short to hold them too).
    int ReadBlocks(std::uint8_t* reply, int firstBlock, int count, const std::uint8_t* reroId8);

    // The line was opened afresh: nothing of an earlier exchange can arrive,
    // and the reader's pace is learnt anew (it may be another reader).
    void LineReopened() {
        settlePending_ = false;
        ForgetPace();
    }

    // Replies so far that came with bytes but were no whole valid frame:
    // what another reader of the line leaves when it takes some of their
    // bytes. A caller compares the count before and after what failed.
    int DamagedReplies() const { return damagedReplies_; }

    SerialLine& Line() { return line_; }
    // Every exchange from now on is traced there (nullptr: not traced).
    void SetTrace(LineTrace* trace) { trace_ = trace; }

private:
    // Why the reads of an exchange stopped after `received` bytes.
    ExchangeEnd ReadEnd(int received) const;
    int Traced(int result, const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int received,
               ExchangeEnd end) {
        lastEnd_ = end;
        if (trace_ != nullptr)
            trace_->Exchange(request, requestLength, reply, received, end, lastWasRepeat_, lastStray_, lastEarly_);
        return result;
    }

    // Forgets what the replies taught of the guard and the reader's pace.
    void ForgetPace();
    // Reads and drops bytes until the line has been silent for one read
    // time-out (bounded, so a line that never stops cannot hold us).
    void SettleLine();
    int ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply, bool takeRefusal);
    // One request and its reply; `fastEnd` lets a whole frame and the guard
    // end the reply.
    int Exchange(const std::uint8_t* request, std::uint8_t* reply, bool fastEnd);
    // What the reads of one reply showed about the reader's pace.
    struct ReplyPace {
        std::uint64_t firstAt = 0;  // when its first byte came
        unsigned maxGapMs = 0;      // the longest pause between two bytes of its frame
        int gaps = 0;               // how many such pauses were measured
        int afterFrame = 0;         // bytes that came after the whole frame, within the guard
        unsigned afterGapMs = 0;    // the pause before the first of them
    };
    // Reads the reply into `reply`; returns the bytes received and why the
    // reads stopped.
    int CollectReply(std::uint8_t* reply, bool fastEnd, ExchangeEnd& end, ReplyPace& pace);
    // Reads and counts what is already waiting before a fast request.
    int DropWaiting();
    std::uint64_t Now() const { return clock_ != nullptr ? clock_->NowMs() : 0; }
    // What the reader's replies have shown of how soon it answers one kind
    // of request (by command and first data byte).
    struct Latency {
        std::uint8_t command = 0, sub = 0;
        bool known = false;
        int samples = 0;
        std::uint64_t minMs = 0, maxMs = 0;
    };
    Latency* LatencyOf(const std::uint8_t* request);
    // Learns from a fast reply that matched its request, or tells a stray.
    // Returns false when the reply began too early to be the answer.
    bool Learn(const std::uint8_t* request, int received, std::uint64_t sentAt, const ReplyPace& pace, bool wholeFrame,
               int& stray);

    SerialLine& line_;
    Clock* clock_;
    bool settlePending_ = false;
    LineTrace* trace_ = nullptr;
    LinkTiming timing_;
    ExchangeEnd lastEnd_ = ExchangeEnd::InvalidRequest;
    bool lastWasRepeat_ = false;
    bool lastWholeRefusal_ = false;  // the last reply was one valid frame, not an acknowledgement, ended fast
    int damagedReplies_ = 0;
    int lastStray_ = 0;       // strays of the last exchange, for its trace line
    bool lastEarly_ = false;  // its reply began too early to be the answer
    int lastReceived_ = 0;    // bytes of its reply

    std::uint64_t strays_ = 0;
    bool holdFaithful_ = false;
    bool keptFaithful_ = false;
    int cardsWithStrays_ = 0;
    unsigned notesSaid_ = 0;
    // The learnt guard: the longest inter-byte pause of each of the
    // reader's last few replies (so that one pause of a troubled line does
    // not slow the rest of the run), how many pauses have been measured,
    // the pause before the latest stray byte that came within a guard, the
    // floor that a reader which missed a fast request set, and the widening
    // of the next guard after a late reply.
    static constexpr int kGapReplies = 4;
    unsigned recentGapMs_[kGapReplies] = {};
    int nextGap_ = 0;
    int gapsSeen_ = 0;
    unsigned strayGapMs_ = 0;
    std::uint64_t replyEndedAt_ = 0;  // when the last byte of a fast reply came
    unsigned guardFloorMs_ = 0;
    unsigned nextGuardMs_ = 0;
    static constexpr int kLatencyKinds = 8;
    Latency latencies_[kLatencyKinds] = {};
};

// When replies came damaged since `damagedBefore` (DamagedReplies()) and
// other processes hold the line's device: "/dev/ttyUSB0 は別のプロセスも開い
// ています（PID 4711 python3）", naming each; else "".
std::string OtherReadersText(ReaderLink& link, int damagedBefore);

}  // namespace ictag
