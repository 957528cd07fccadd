#include "reader/ReaderLink.h"

#include <cstring>

#include "platform/CardMemory.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"

namespace ictag {
namespace {

// The most bytes dropped while waiting for a quiet line: a reader that keeps
// sending longer than this is broken, and the next exchange will say so.
constexpr int kMaxSettleBytes = 16 * kMaxReplyBytes;

}  // namespace

// The trace names ExchangeEnd::Full by this limit: "256 bytes".
static_assert(kMaxReplyBytes == 256);

ExchangeEnd ReaderLink::ReadEnd(int received) const {
    if (received >= kMaxReplyBytes) return ExchangeEnd::Full;
    return line_.HungUp() ? ExchangeEnd::HangUp : ExchangeEnd::Silence;
}

void ReaderLink::SettleLine() {
    settlePending_ = false;
    if (trace_ != nullptr) trace_->Begin();
    std::uint8_t dropped[kMaxReplyBytes];
    int count = 0;
    std::uint8_t byte = 0;
    while (count < kMaxSettleBytes && line_.ReadByte(byte) == LineResult::Done) {
        if (count < kMaxReplyBytes) dropped[count] = byte;
        ++count;
    }
    if (trace_ != nullptr && count > 0) {
        trace_->Dropped(dropped, count < kMaxReplyBytes ? count : kMaxReplyBytes, count, ReadEnd(0));
    }
}

int ReaderLink::ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply) {
    return ExchangeFrame(request, reply, false);
}

int ReaderLink::ExchangeTakingRefusal(const std::uint8_t* request, std::uint8_t* reply) {
    return ExchangeFrame(request, reply, true);
}

int ReaderLink::ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply, bool takeRefusal) {
    lastWasRepeat_ = false;
    const int length = Exchange(request, reply, timing_.fast);
    if (length == -1 && takeRefusal && lastWholeRefusal_) {
        // The reader said all it had to say: nothing late can follow.
        settlePending_ = false;
        return length;
    }
    if (length != -1 || !timing_.fast || lastEnd_ == ExchangeEnd::InvalidRequest ||
        lastEnd_ == ExchangeEnd::WriteFailed || lastEnd_ == ExchangeEnd::HangUp) {
        return length;
    }
    // The reader may not cope with a request that follows its reply this
    // soon, or a late byte may have spoilt the reply: once more, the
    // faithful way (after the quiet line that follows every failure).
    lastWasRepeat_ = true;
    return Exchange(request, reply, false);
}

int ReaderLink::Exchange(const std::uint8_t* request, std::uint8_t* reply, bool fastEnd) {
    lastWholeRefusal_ = false;
    const int requestLength = FrameLength(request);
    if (requestLength == 0) {
        if (trace_ != nullptr) trace_->Begin();
        return Traced(-1, request, 0, reply, 0, ExchangeEnd::InvalidRequest);
    }
    // Settings that another program changed are put back first.
    line_.BeforeRequest();
    if (settlePending_) SettleLine();
    if (trace_ != nullptr) trace_->Begin();
    // Until a valid acknowledgement says otherwise, this exchange failed.
    settlePending_ = true;
    // A late byte of an earlier reply must not start this one.
    if (timing_.fast) line_.DropInput();
    for (int i = 0; i < requestLength; ++i) {
        if (line_.WriteByte(request[i]) != LineResult::Done) {
            return Traced(-1, request, i, reply, 0, line_.HungUp() ? ExchangeEnd::HangUp : ExchangeEnd::WriteFailed);
        }
    }
    // The reply's time-out counts from when the request has left the port,
    // not from when its last byte was handed to the driver.
    if (line_.Drain() != LineResult::Done && line_.HungUp())
        return Traced(-1, request, requestLength, reply, 0, ExchangeEnd::HangUp);

    reply[0] = 0;
    ExchangeEnd end = ExchangeEnd::Silence;
    const int received = CollectReply(reply, fastEnd, end);
    // Whatever an earlier reply left behind must not complete this one.
    std::memset(reply + received, 0, kReplyCapacity - received);

    if (!HoldsAnnouncedFrame(reply, received) || IsValidFrame(reply) == 0 || IsAckFrame(reply) == 0) {
        lastWholeRefusal_ = end == ExchangeEnd::FastEnd && received == FrameLength(reply) && IsValidFrame(reply) != 0;
        if (received > 0 && (!HoldsAnnouncedFrame(reply, received) || IsValidFrame(reply) == 0)) ++damagedReplies_;
        return Traced(-1, request, requestLength, reply, received, end);
    }
    settlePending_ = false;
    return Traced(reply[3], request, requestLength, reply, received, end);
}

int ReaderLink::CollectReply(std::uint8_t* reply, bool fastEnd, ExchangeEnd& end) {
    int received = 0;
    std::uint8_t byte = 0;
    while (received < kMaxReplyBytes) {
        const bool wholeFrame = fastEnd && HoldsAnnouncedFrame(reply, received);
        const LineResult got = wholeFrame ? line_.ReadByteWithin(byte, timing_.guardMs) : line_.ReadByte(byte);
        if (got != LineResult::Done) {
            end = wholeFrame && !line_.HungUp() ? ExchangeEnd::FastEnd : ReadEnd(received);
            return received;
        }
        reply[received++] = byte;
    }
    end = ReadEnd(received);
    return received;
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

std::string OtherReadersText(ReaderLink& link, int damagedBefore) {
    if (link.DamagedReplies() <= damagedBefore) return {};
    const LineHolders found = link.Line().OtherHolders();
    if (found.holders.empty()) return {};
    std::string text = found.device + " は別のプロセスも開いています（";
    for (std::size_t i = 0; i < found.holders.size(); ++i) {
        if (i > 0) text += "、";
        text += "PID " + std::to_string(found.holders[i].pid) + " " + found.holders[i].command;
    }
    return text + "）";
}

}  // namespace ictag
