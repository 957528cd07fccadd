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
// The pauses between the bytes of the reader's frames that must have been
// measured before the guard is what they show.
constexpr int kGapsToLearn = 8;
// How much sooner than ever before a reply may begin and still be the
// answer (the clock counts whole milliseconds; more when the reader's own
// answers have varied more, as on a loaded machine), after how many answers
// to the kind of request that is judged, and how much later than ever
// before a reply counts as late.
constexpr std::uint64_t kEarlyMarginMs = 3;
constexpr int kLatencySamples = 4;
constexpr std::uint64_t kLateMarginMs = 5;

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

void ReaderLink::SetTiming(const LinkTiming& timing) {
    timing_ = timing;
    keptFaithful_ = false;
    cardsWithStrays_ = 0;
    notesSaid_ = 0;
    ForgetPace();
}

void ReaderLink::ForgetPace() {
    for (unsigned& gap : recentGapMs_) gap = 0;
    nextGap_ = 0;
    gapsSeen_ = 0;
    strayGapMs_ = 0;
    replyEndedAt_ = 0;
    guardFloorMs_ = 0;
    nextGuardMs_ = 0;
    for (Latency& l : latencies_) l = Latency{};
}

unsigned ReaderLink::GuardMs() const {
    if (timing_.guardFixed || clock_ == nullptr) return timing_.guardMs;
    unsigned gap = strayGapMs_;
    for (unsigned recent : recentGapMs_) gap = recent > gap ? recent : gap;
    // Past a whole frame a byte is no part of one reply per request anyway:
    // the widest pause suffices (the clock's whole milliseconds round it up).
    unsigned guard = gapsSeen_ < kGapsToLearn ? timing_.guardMs : gap;
    if (guard < guardFloorMs_) guard = guardFloorMs_;
    if (guard < nextGuardMs_) guard = nextGuardMs_;
    if (guard < kGuardResolutionMs) guard = kGuardResolutionMs;
    return guard < kMaxFastGuardMs ? guard : kMaxFastGuardMs;
}

bool ReaderLink::CardHadStrays() {
    if (keptFaithful_ || !timing_.fast) return false;
    keptFaithful_ = ++cardsWithStrays_ >= 2;
    return keptFaithful_;
}

ReaderLink::Latency* ReaderLink::LatencyOf(const std::uint8_t* request) {
    const std::uint8_t command = request[2];
    const std::uint8_t sub = request[3] > 0 ? request[4] : 0;
    for (Latency& l : latencies_) {
        if (l.known && l.command == command && l.sub == sub) return &l;
    }
    for (Latency& l : latencies_) {
        if (!l.known) {
            l.command = command;
            l.sub = sub;
            return &l;
        }
    }
    return nullptr;  // more kinds of request than the system sends
}

bool ReaderLink::Learn(const std::uint8_t* request, int received, std::uint64_t sentAt, const ReplyPace& pace,
                       bool wholeFrame, int& stray) {
    if (clock_ == nullptr || received == 0) return true;
    Latency* latency = LatencyOf(request);
    const std::uint64_t ms = pace.firstAt - sentAt;
    if (latency != nullptr && latency->samples >= kLatencySamples) {
        const std::uint64_t spread = latency->maxMs - latency->minMs;
        if (ms + (spread > kEarlyMarginMs ? spread : kEarlyMarginMs) < latency->minMs) {
            ++stray;  // the answer to an earlier request, not to this one
            return false;
        }
    }
    const unsigned guard = GuardMs();
    nextGuardMs_ = 0;
    if (pace.afterFrame > 0) {
        stray += pace.afterFrame;
        if (pace.afterGapMs > strayGapMs_) strayGapMs_ = pace.afterGapMs;
    }
    if (!wholeFrame || latency == nullptr) return true;
    if (latency->known && ms > latency->maxMs + kLateMarginMs) {
        // A reply this late may be a repeat of the last one, sent after the
        // guard and taken for this answer: the next reply is watched as long.
        const std::uint64_t widen = ms + guard + kLateMarginMs;
        nextGuardMs_ = widen < kMaxFastGuardMs ? static_cast<unsigned>(widen) : kMaxFastGuardMs;
        return true;
    }
    if (stray > 0) return true;
    if (!latency->known || ms < latency->minMs) latency->minMs = ms;
    if (!latency->known || ms > latency->maxMs) latency->maxMs = ms;
    latency->known = true;
    ++latency->samples;
    recentGapMs_[nextGap_] = pace.maxGapMs;
    nextGap_ = (nextGap_ + 1) % kGapReplies;
    gapsSeen_ += pace.gaps;
    return true;
}

int ReaderLink::DropWaiting() {
    std::uint8_t dropped[kMaxReplyBytes];
    int count = 0;
    std::uint8_t byte = 0;
    while (count < kMaxSettleBytes && line_.ReadByteWithin(byte, 0) == LineResult::Done) {
        if (count < kMaxReplyBytes) dropped[count] = byte;
        ++count;
    }
    if (trace_ != nullptr && count > 0) {
        trace_->Dropped(dropped, count < kMaxReplyBytes ? count : kMaxReplyBytes, count, ExchangeEnd::FastEnd);
        trace_->Begin();
    }
    // What the port holds beyond what a read can see (a driver's buffer).
    line_.DropInput();
    // They came after the last reply's guard, and no later than now.
    if (count > 0 && clock_ != nullptr && replyEndedAt_ > 0) {
        const std::uint64_t since = Now() - replyEndedAt_;
        if (since > strayGapMs_) strayGapMs_ = since < kMaxFastGuardMs ? static_cast<unsigned>(since) : kMaxFastGuardMs;
    }
    return count;
}

int ReaderLink::ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply, bool takeRefusal) {
    lastWasRepeat_ = false;
    const bool fast = FastInUse();
    const int length = Exchange(request, reply, fast);
    if (length == -1 && takeRefusal && lastWholeRefusal_) {
        // The reader said all it had to say: nothing late can follow.
        settlePending_ = false;
        return length;
    }
    if (length != -1 || !fast || lastEnd_ == ExchangeEnd::InvalidRequest || lastEnd_ == ExchangeEnd::WriteFailed ||
        lastEnd_ == ExchangeEnd::HangUp) {
        return length;
    }
    // The reader may not cope with a request that follows its reply this
    // soon, or a late byte may have spoilt the reply: once more, the
    // faithful way (after the quiet line that follows every failure).
    const bool unanswered = lastReceived_ == 0;
    lastWasRepeat_ = true;
    const int repeated = Exchange(request, reply, false);
    // It answered the faithful request and not the fast one: it wants a
    // quiet line first, as long as no learnt gap can show.
    if (repeated != -1 && unanswered && guardFloorMs_ < timing_.guardMs) guardFloorMs_ = timing_.guardMs;
    return repeated;
}

int ReaderLink::Exchange(const std::uint8_t* request, std::uint8_t* reply, bool fastEnd) {
    lastWholeRefusal_ = false;
    lastStray_ = 0;
    lastEarly_ = false;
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
    lastReceived_ = 0;
    // A late byte of an earlier reply must not start this one.
    int stray = fastEnd ? DropWaiting() : 0;
    const std::uint64_t sentAt = Now();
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
    ReplyPace pace;
    const int received = CollectReply(reply, fastEnd, end, pace);
    lastReceived_ = received;
    // Whatever an earlier reply left behind must not complete this one.
    std::memset(reply + received, 0, kReplyCapacity - received);

    const bool frame = HoldsAnnouncedFrame(reply, received) && IsValidFrame(reply) != 0;
    const bool timely = !fastEnd || Learn(request, received, sentAt, pace, frame, stray);
    lastStray_ = stray;
    lastEarly_ = !timely;
    strays_ += static_cast<std::uint64_t>(stray);
    if (!frame || !timely || IsAckFrame(reply) == 0) {
        lastWholeRefusal_ = timely && end == ExchangeEnd::FastEnd && received == FrameLength(reply) && frame;
        if (received > 0 && !frame) ++damagedReplies_;
        return Traced(-1, request, requestLength, reply, received, end);
    }
    settlePending_ = false;
    return Traced(reply[3], request, requestLength, reply, received, end);
}

int ReaderLink::CollectReply(std::uint8_t* reply, bool fastEnd, ExchangeEnd& end, ReplyPace& pace) {
    int received = 0;
    std::uint8_t byte = 0;
    std::uint64_t lastAt = 0;
    const unsigned guard = fastEnd ? GuardMs() : 0;
    while (received < kMaxReplyBytes) {
        const bool wholeFrame = fastEnd && HoldsAnnouncedFrame(reply, received);
        const LineResult got = wholeFrame ? line_.ReadByteWithin(byte, guard) : line_.ReadByte(byte);
        if (got != LineResult::Done) {
            end = wholeFrame && !line_.HungUp() ? ExchangeEnd::FastEnd : ReadEnd(received);
            return received;
        }
        if (fastEnd) {
            const std::uint64_t at = Now();
            const unsigned gap = static_cast<unsigned>(at - lastAt);
            if (received == 0) {
                pace.firstAt = at;
            } else if (wholeFrame) {
                if (pace.afterFrame++ == 0) pace.afterGapMs = gap;
            } else {
                if (gap > pace.maxGapMs) pace.maxGapMs = gap;
                ++pace.gaps;
            }
            lastAt = at;
            replyEndedAt_ = at;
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
