// The request/reply exchange with the reader over a serial line, and the two
// block commands built on it. The exchange allocates nothing.
#pragma once

#include <cstdint>
#include <string>

#include "reader/LineTrace.h"
#include "reader/LinkTiming.h"
#include "reader/SerialLine.h"

namespace ictag {

class ReaderLink {
public:
    explicit ReaderLink(SerialLine& line) : line_(line) {}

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
    int ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply);
    // As ExchangeFrame, except that in fast mode a refusal that came whole
    // (one valid frame, then the guard's silence) is taken as the reader's
    // answer: it is not repeated, and the next exchange does not wait for a
    // quiet line first. For the polls of a run that waits for a card, to
    // which "no card" is the usual answer and which are asked again anyway.
    int ExchangeTakingRefusal(const std::uint8_t* request, std::uint8_t* reply);

    void SetTiming(const LinkTiming& timing) { timing_ = timing; }
    const LinkTiming& Timing() const { return timing_; }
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

    // The line was opened afresh: nothing of an earlier exchange can arrive.
    void LineReopened() { settlePending_ = false; }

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
        if (trace_ != nullptr) trace_->Exchange(request, requestLength, reply, received, end, lastWasRepeat_);
        return result;
    }

    // Reads and drops bytes until the line has been silent for one read
    // time-out (bounded, so a line that never stops cannot hold us).
    void SettleLine();
    int ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply, bool takeRefusal);
    // One request and its reply; `fastEnd` lets a whole frame and the guard
    // end the reply.
    int Exchange(const std::uint8_t* request, std::uint8_t* reply, bool fastEnd);
    // Reads the reply into `reply`; returns the bytes received and why the
    // reads stopped.
    int CollectReply(std::uint8_t* reply, bool fastEnd, ExchangeEnd& end);

    SerialLine& line_;
    bool settlePending_ = false;
    LineTrace* trace_ = nullptr;
    LinkTiming timing_;
    ExchangeEnd lastEnd_ = ExchangeEnd::InvalidRequest;
    bool lastWasRepeat_ = false;
    bool lastWholeRefusal_ = false;  // the last reply was one valid frame, not an acknowledgement, ended fast
    int damagedReplies_ = 0;
};

// When replies came damaged since `damagedBefore` (DamagedReplies()) and
// other processes hold the line's device: "/dev/ttyUSB0 は別のプロセスも開い
// ています（PID 4711 python3）", naming each; else "".
std::string OtherReadersText(ReaderLink& link, int damagedBefore);

}  // namespace ictag
