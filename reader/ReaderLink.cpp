#include "reader/ReaderLink.h"

#include <cstring>

#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"

namespace ictag {
namespace {

// The most bytes dropped while waiting for a quiet line: a reader that keeps
// sending longer than this is broken, and the next exchange will say so.
constexpr int kMaxSettleBytes = 16 * kMaxReplyBytes;

// The data bytes of an acknowledged read of `count` blocks: one byte that is
// no block content, then 4 per block.
constexpr int ReadReplyDataLength(int count) { return 1 + 4 * count; }

}  // namespace

void ReaderLink::SettleLine() {
    settlePending_ = false;
    std::uint8_t byte = 0;
    for (int dropped = 0; dropped < kMaxSettleBytes && line_.ReadByte(byte) == 1; ++dropped) {
    }
}

int ReaderLink::ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply) {
    lastWasRepeat_ = false;
    const int length = Exchange(request, reply, timing_.fast);
    if (length != -1 || !timing_.fast || lastEnd_ == ReplyEnd::NotSent || lastEnd_ == ReplyEnd::HangUp) {
        return length;
    }
    // The reader may not cope with a request that follows its reply this
    // soon, or a late byte may have spoilt the reply: once more, the
    // faithful way (after the quiet line that follows every failure).
    lastWasRepeat_ = true;
    return Exchange(request, reply, false);
}

int ReaderLink::Exchange(const std::uint8_t* request, std::uint8_t* reply, bool fastEnd) {
    lastEnd_ = ReplyEnd::NotSent;
    const int requestLength = FrameLength(request);
    if (requestLength == 0) return -1;
    if (settlePending_) SettleLine();
    // Until a valid acknowledgement says otherwise, this exchange failed.
    settlePending_ = true;
    // A late byte of an earlier reply must not start this one.
    if (timing_.fast) line_.DropInput();
    for (int i = 0; i < requestLength; ++i) {
        if (line_.WriteByte(request[i]) == 0) {
            if (line_.HungUp()) lastEnd_ = ReplyEnd::HangUp;
            return -1;
        }
    }
    // The reply's time-out counts from when the request has left the port,
    // not from when its last byte was handed to the driver.
    if (line_.Drain() == 0 && line_.HungUp()) {
        lastEnd_ = ReplyEnd::HangUp;
        return -1;
    }

    reply[0] = 0;
    const int received = CollectReply(reply, fastEnd);
    // Whatever an earlier reply left behind must not complete this one.
    std::memset(reply + received, 0, kReplyCapacity - received);

    if (received < kFrameOverhead) return -1;
    if (reply[3] + kFrameOverhead > received) return -1;
    if (IsValidFrame(reply) == 0 || IsAckFrame(reply) == 0) return -1;
    settlePending_ = false;
    return reply[3];
}

int ReaderLink::CollectReply(std::uint8_t* reply, bool fastEnd) {
    int received = 0;
    std::uint8_t byte = 0;
    for (;;) {
        if (received == kMaxReplyBytes) {
            lastEnd_ = ReplyEnd::Full;
            return received;
        }
        const bool wholeFrame = fastEnd && received >= 4 && received >= reply[3] + kFrameOverhead;
        const int got = wholeFrame ? line_.ReadByteWithin(byte, timing_.guardMs) : line_.ReadByte(byte);
        if (got != 1) {
            lastEnd_ = line_.HungUp() ? ReplyEnd::HangUp : wholeFrame ? ReplyEnd::Guard : ReplyEnd::Silence;
            return received;
        }
        reply[received++] = byte;
    }
}

int ReaderLink::WriteBlock(const std::uint8_t* data4, int block, const std::uint8_t* reroId8) {
    std::uint8_t frame[kBlockWriteFrameSize];
    BuildBlockWriteFrame(data4, block, reroId8, frame);
    std::uint8_t reply[kReplyCapacity];
    return ExchangeFrame(frame, reply) != -1 ? 1 : 0;
}

int ReaderLink::ReadBlocks(std::uint8_t* reply, int firstBlock, int count, const std::uint8_t* reroId8) {
    std::uint8_t frame[kBlockReadFrameSize];
    BuildBlockReadFrame(firstBlock, count, reroId8, frame);
    const int length = ExchangeFrame(frame, reply);
    if (length >= ReadReplyDataLength(count)) return 1;
    // An acknowledgement without the data asked for is a failed exchange too.
    if (length != -1) settlePending_ = true;
    return 0;
}

}  // namespace ictag
