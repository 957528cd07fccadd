/*
 * Plays the reader's side of a serial line in memory. Bytes written are matched against the
 * transcript or, once a responder is set, collected into frames for it instead; either way the
 * answers land in one queue of time-stamped bytes that the reads empty. In transcript mode the
 * script halts at each Expect and moves on only when that request has been written in full. A path
 * has to be added before the Open that uses it, and the script's position carries over from one
 * Open to the next.
 */
#include "support/FakeLine.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reader/ReaderFrame.h"

namespace ictag::test {
namespace {

// Cuts bytes into frames by their length bytes; a short tail is one piece.
std::vector<std::vector<std::uint8_t>> CutFrames(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t n = bytes.size() - i;
        // The fourth byte counts the data, and the overhead is added to get the whole frame: a
        // length byte of 02 in a 9-byte request leaves 7. The minimum keeps a frame cut off at the
        // end from reaching past the bytes there are.
        if (n >= 4) n = std::min<std::size_t>(n, bytes[i + 3] + static_cast<std::size_t>(kFrameOverhead));
        frames.emplace_back(bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
        i += n;
    }
    return frames;
}

}  // namespace

FakeLine::FakeLine(VirtualClock& clock) : clock_(clock) {}

FakeLine::~FakeLine() {
    // After a derailment the wrong byte has been reported already, so the requests left over are
    // not reported as well.
    if (!derailed_ && !TranscriptDone()) {
        // step_ may still stand on Reply or After steps, so the loop looks for the next Expect;
        // matched_ belongs to that one. Only the first missing request is named.
        for (std::size_t i = step_; i < steps_.size(); ++i) {
            if (steps_[i].kind == Step::Expect) {
                Error("request " + std::to_string(requestNo_ + 1) + " was expected but not sent: " +
                      Hex(steps_[i].bytes) + " (sent " + std::to_string(matched_) + " of its bytes)");
                break;
            }
        }
    }
}

FakeLine& FakeLine::AddDevice(const std::string& path, Device kind) { return AddDevice(path, std::vector{kind}); }

FakeLine& FakeLine::AddDevice(const std::string& path, std::vector<Device> kinds) {
    // Open takes the last entry through size() - 1, so a list must never be empty.
    if (kinds.empty()) kinds.push_back(Device::Missing);
    devices_[path] = std::move(kinds);
    // Adding a path again also starts its list of behaviours from the first entry.
    opens_[path] = 0;
    return *this;
}

FakeLine& FakeLine::SetOpenDetail(const std::string& path, OpenDetail detail) {
    details_[path] = std::move(detail);
    return *this;
}

FakeLine& FakeLine::Expect(std::string_view requestHex) {
    steps_.push_back({Step::Expect, Bytes(requestHex), 0});
    return *this;
}

FakeLine& FakeLine::Reply(std::string_view hex) {
    steps_.push_back({Step::Reply, Bytes(hex), 0});
    return *this;
}

FakeLine& FakeLine::After(unsigned ms) {
    steps_.push_back({Step::After, {}, ms});
    return *this;
}

bool FakeLine::TranscriptDone() const {
    for (std::size_t i = step_; i < steps_.size(); ++i) {
        if (steps_[i].kind == Step::Expect) return false;
    }
    return true;
}

void FakeLine::Send(const std::vector<std::uint8_t>& bytes, unsigned delayMs) {
    const std::uint64_t at = clock_.NowMs() + delayMs;
    // Reads look only at the front of the queue: bytes sent with no delay after some sent with 100
    // ms wait behind those.
    for (std::uint8_t b : bytes) input_.push_back({at, b});
}

// Queues all replies up to the next Expect. Delays add up in sendAt_: for a request completed at
// 1000 ms, Reply, After(150), Reply gives bytes at 1000 and at 1150.
void FakeLine::Pump() {
    while (step_ < steps_.size() && steps_[step_].kind != Step::Expect) {
        const Step& s = steps_[step_++];
        if (s.kind == Step::After) {
            sendAt_ += s.ms;
        } else {
            for (std::uint8_t b : s.bytes) input_.push_back({sendAt_, b});
        }
    }
}

void FakeLine::Error(const std::string& text) {
    errors.push_back(text);
    if (failTest) ADD_FAILURE() << "serial line: " << text;
}

void FakeLine::CheckAgainstTranscript(std::uint8_t byte) {
    if (derailed_) return;
    // Replies placed before the first Expect are passed here, so that step_ stands on an Expect or
    // at the end.
    Pump();
    if (step_ >= steps_.size()) {
        Error("byte " + Hex(&byte, 1) + " written after the last expected request (written so far: " + WrittenHex() +
              ")");
        derailed_ = true;
        return;
    }
    const Step& s = steps_[step_];
    if (s.bytes[matched_] != byte) {
        Error("request " + std::to_string(requestNo_ + 1) + ", byte " + std::to_string(matched_) + ": written " +
              Hex(&byte, 1) + ", expected " + Hex(&s.bytes[matched_], 1) + " (expected request " + Hex(s.bytes) + ")");
        derailed_ = true;
        return;
    }
    if (++matched_ == s.bytes.size()) {
        matched_ = 0;
        ++requestNo_;
        ++step_;
        // Reply times count from the request's last byte, not from the replies before it.
        sendAt_ = clock_.NowMs();
        Pump();
    }
}

LineResult FakeLine::Open(const std::string& device) {
    if (open_) Close();
    Device kind = Device::Missing;
    // Replaced on every Open, successful or not, so no detail of an earlier path lingers.
    lastOpenDetail_ = details_.count(device) != 0 ? details_[device] : OpenDetail{};
    if (auto it = devices_.find(device); it != devices_.end() && !unplugged) {
        const std::size_t n = opens_[device]++;
        // With {Ok, Missing}, the first Open has n = 0 and gets Ok; the sixth has n = 5, cut to 1,
        // and gets Missing.
        kind = it->second[std::min(n, it->second.size() - 1)];
    }
    // The devices that refuse to open: the error and the event of each.
    struct Refusal {
        Device kind;
        OpenError error;
        const char* event;
    };
    static constexpr Refusal kRefusals[] = {
        {Device::Missing, OpenError::NoDevice, "no device"},
        {Device::Permission, OpenError::Permission, "permission"},
        {Device::Busy, OpenError::Busy, "busy"},
        {Device::Console, OpenError::Console, "console"},
        {Device::OwnTerminal, OpenError::OwnTerminal, "own terminal"},
    };
    // Ok and Unconfigurable are not in the table and fall through to a successful open.
    for (const Refusal& r : kRefusals) {
        if (r.kind != kind) continue;
        lastOpenError_ = r.error;
        events.push_back("open " + device + ": " + r.event);
        return LineResult::Failed;
    }
    lastOpenError_ = OpenError::None;
    openKind_ = kind;
    open_ = true;
    hungUp_ = false;
    device_ = device;
    // Unread bytes of an earlier session are lost, but Reply steps not yet pumped are still in the
    // script and come later.
    input_.clear();
    pending_.clear();
    readTimeoutMs_ = static_cast<int>(kReadTimeoutMs);
    events.push_back("open " + device);
    return LineResult::Done;
}

LineResult FakeLine::SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck,
                                   std::uint8_t parity, std::uint8_t stopBits) {
    if (!open_) return LineResult::Failed;
    events.push_back("params " + std::to_string(baudRate) + " " + std::to_string(byteSize) + " " +
                     std::to_string(parityCheck) + " " + std::to_string(parity) + " " + std::to_string(stopBits));
    return openKind_ == Device::Unconfigurable ? LineResult::Failed : LineResult::Done;
}

LineResult FakeLine::SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                                 std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                                 std::uint32_t writeTotalConstant) {
    if (!open_) return LineResult::Failed;
    events.push_back("timeouts " + std::to_string(readInterval) + " " + std::to_string(readTotalMultiplier) + " " +
                     std::to_string(readTotalConstant) + " " + std::to_string(writeTotalMultiplier) + " " +
                     std::to_string(writeTotalConstant));
    // Reads are of one byte, so the multiplier counts once: 200 and 0 give 200 ms. The interval is
    // only logged.
    readTimeoutMs_ = static_cast<int>(readTotalMultiplier + readTotalConstant);
    return LineResult::Done;
}

LineResult FakeLine::WriteByte(std::int32_t value) {
    if (!open_ || hungUp_) return LineResult::Failed;
    // The count runs down once and then stays at 0, so a single write fails. That byte is not
    // logged in `written` and reaches neither transcript nor responder.
    if (failWriteIn_ > 0 && --failWriteIn_ == 0) {
        events.push_back("write failed");
        return LineResult::Failed;
    }
    const std::uint8_t byte = static_cast<std::uint8_t>(value & 0xFF);
    written.push_back({clock_.NowMs(), byte});
    if (responder_) {
        pending_.push_back(byte);
        if (pending_.size() >= 4 && pending_.size() == pending_[3] + static_cast<std::size_t>(kFrameOverhead)) {
            std::vector<std::uint8_t> request;
            // Emptied before the responder runs, so the next byte starts a new frame. Bytes the
            // responder queues through Send itself come ahead of those it returns.
            request.swap(pending_);
            Send(responder_(request.data(), request.size()));
        }
    } else {
        CheckAgainstTranscript(byte);
    }
    return LineResult::Done;
}

LineResult FakeLine::Drain() {
    if (!open_ || hungUp_) return LineResult::Failed;
    drainedAt.push_back(written.size());
    return LineResult::Done;
}

LineResult FakeLine::ReadByte(std::uint8_t& out) { return Read(out, static_cast<std::uint64_t>(readTimeoutMs_)); }

LineResult FakeLine::ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) {
    readsWithin.push_back(timeoutMs);
    return Read(out, timeoutMs);
}

void FakeLine::DropInput() {
    droppedInputAt.push_back(written.size());
    if (!open_ || hungUp_) return;
    if (!responder_) Pump();
    const std::uint64_t now = clock_.NowMs();
    // Only bytes that have arrived by now are dropped; a part held back by After stays queued and
    // can still be read.
    while (!input_.empty() && input_.front().atMs <= now) {
        input_.pop_front();
        ++droppedBytes;
    }
}

LineResult FakeLine::Read(std::uint8_t& out, std::uint64_t timeoutMs) {
    out = 0;
    // Compares the last Drain's byte count with the present one; each read after an undrained
    // write counts, even one that then fails.
    if (!written.empty() && (drainedAt.empty() || drainedAt.back() != written.size())) ++undrainedReads;
    if (!open_ || hungUp_) return LineResult::Failed;
    if (!responder_) Pump();
    const std::uint64_t now = clock_.NowMs();
    // The deadline stays fixed from the start of the read, so a stolen byte does not extend the
    // wait for the next.
    while (!input_.empty() && input_.front().atMs <= now + timeoutMs) {
        clock_.AdvanceTo(input_.front().atMs);
        out = input_.front().byte;
        input_.pop_front();
        // arrived_ counts only once enough requests are written: with stealEvery at 3, the third,
        // sixth and ninth byte from then on vanish.
        if (stealEvery > 0 && Requests().size() > stealAfterRequests && ++arrived_ % stealEvery == 0) {
            out = 0;  // the other program's
            continue;
        }
        return LineResult::Done;
    }
    clock_.AdvanceTo(now + timeoutMs);
    return LineResult::TimedOut;
}

LineHolders FakeLine::OtherHolders() {
    if (!open_) return {};
    return {device_, otherHolders};
}

void FakeLine::Close() {
    // A second Close does nothing and logs no event.
    if (!open_) return;
    open_ = false;
    input_.clear();
    pending_.clear();
    events.push_back("close");
}

std::vector<std::vector<std::uint8_t>> FakeLine::Requests() const {
    std::vector<std::uint8_t> bytes;
    for (const Written& w : written) bytes.push_back(w.byte);
    return CutFrames(bytes);
}

std::vector<std::uint64_t> FakeLine::RequestTimes() const {
    std::vector<std::uint64_t> times;
    std::size_t i = 0;
    for (const auto& frame : Requests()) {
        // The frames cover `written` without gaps, so i is the index of each frame's first byte:
        // after a first frame of 9 bytes, the second starts at 9.
        times.push_back(written[i].atMs);
        i += frame.size();
    }
    return times;
}

std::string FakeLine::WrittenHex() const {
    std::vector<std::uint8_t> bytes;
    for (const Written& w : written) bytes.push_back(w.byte);
    return Hex(bytes);
}

}  // namespace ictag::test
