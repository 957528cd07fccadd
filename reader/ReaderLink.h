// The request/reply exchange with the reader over a serial line, and the two
// block commands built on it. Nothing here allocates.
#pragma once

#include <cstdint>

#include "reader/LineTrace.h"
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
    int ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply);

    // One block write addressed to the card; 1 acknowledged, 0 otherwise.
    int WriteBlock(const std::uint8_t* data4, int block, const std::uint8_t* reroId8);
    // A read of `count` blocks into `reply` (kReplyCapacity bytes); 1 when
    // acknowledged with the 4 * `count` block bytes at frame positions 5
    // onwards, 0 otherwise (an acknowledgement too short to hold them too).
    int ReadBlocks(std::uint8_t* reply, int firstBlock, int count, const std::uint8_t* reroId8);

    // The line was opened afresh: nothing of an earlier exchange can arrive.
    void LineReopened() { settlePending_ = false; }

    SerialLine& Line() { return line_; }
    // Every exchange from now on is traced there (nullptr: not traced).
    void SetTrace(LineTrace* trace) { trace_ = trace; }

private:
    // Why the reads of an exchange stopped after `received` bytes.
    ExchangeEnd ReadEnd(int received) const;
    int Traced(int result, const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int received,
               ExchangeEnd end) {
        if (trace_ != nullptr) trace_->Exchange(request, requestLength, reply, received, end);
        return result;
    }

    // Reads and drops bytes until the line has been silent for one read
    // time-out (bounded, so a line that never stops cannot hold us).
    void SettleLine();

    SerialLine& line_;
    bool settlePending_ = false;
    LineTrace* trace_ = nullptr;
};

}  // namespace ictag
