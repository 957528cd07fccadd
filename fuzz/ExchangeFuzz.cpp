// Fuzz target: the reply side of the exchange and the three frame tests.
//
// The input is read as: a frame to test on its own; then what the reader
// sends, as bursts of bytes with pauses between them (pauses over the read
// time-out of 200 ms end a reply); then up to four exchanges, each with its
// request (a stored or built frame, or any bytes) and perhaps a write that
// fails or a hang-up. For each exchange the bytes really read are recorded
// under the exchange, and its result must agree with them: a length only for
// a whole valid acknowledgement among the bytes of this exchange.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>

#include "FuzzCheck.h"
#include "RecordingLine.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"
#include "reader/ReaderLink.h"
#include "support/FakeLine.h"
#include "support/VirtualClock.h"

namespace ictag::fuzz {
namespace {

// The frame tests on exactly kReplyCapacity bytes of heap, so that a look
// past position 261 is an out-of-bounds read.
void CheckFrameTests(FuzzedDataProvider& in) {
    std::unique_ptr<std::uint8_t[]> frame(new std::uint8_t[kReplyCapacity]);
    const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, kReplyCapacity));
    std::memset(frame.get(), in.ConsumeIntegral<std::uint8_t>(), kReplyCapacity);
    if (!bytes.empty()) std::memcpy(frame.get(), bytes.data(), bytes.size());
    const std::vector<std::uint8_t> whole(frame.get(), frame.get() + kReplyCapacity);

    const int valid = IsValidFrame(frame.get());
    const int ack = IsAckFrame(frame.get());
    const int length = FrameLength(frame.get());
    FUZZ_CHECK(valid == (StartsWithWholeFrame(whole) ? 1 : 0));
    FUZZ_CHECK(ack == (StartsWithWholeAck(whole) ? 1 : 0));
    FUZZ_CHECK(length == (valid ? frame[3] + kFrameOverhead : 0));
    FUZZ_CHECK(length == 0 || (length >= kFrameOverhead && length <= kReplyCapacity));
    FUZZ_CHECK(SameBytes(frame.get(), whole.data(), kReplyCapacity));  // read-only
}

// A request for one exchange, in kReplyCapacity bytes of heap (a request is
// read up to its own length byte's end, at most position 261).
std::unique_ptr<std::uint8_t[]> MakeRequest(FuzzedDataProvider& in) {
    std::unique_ptr<std::uint8_t[]> request(new std::uint8_t[kReplyCapacity]());
    std::uint8_t id[8] = {};
    switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0:
            std::memcpy(request.get(), ReroPollRequest, sizeof ReroPollRequest);
            break;
        case 1:
            std::memcpy(request.get(), DeviceInfoRequest, sizeof DeviceInfoRequest);
            break;
        case 2: {
            std::uint8_t data[4] = {};
            in.ConsumeData(data, sizeof data);
            in.ConsumeData(id, sizeof id);
            BuildBlockWriteFrame(data, in.ConsumeIntegral<int>(), id, request.get());
            break;
        }
        case 3:
            in.ConsumeData(id, sizeof id);
            BuildBlockReadFrame(in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>(), id, request.get());
            break;
        default: {
            // Any bytes: mostly not a frame; sealed half of the time so that
            // any length byte up to 255 is sent whole.
            const auto bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(4, kReplyCapacity));
            CopyBytes(request.get(), bytes.data(), bytes.size());
            if (bytes.size() >= 4 && in.ConsumeBool()) {
                request[0] = kStx;
                request[1] = 0x00;
                SealFrame(request.get());
            }
            break;
        }
    }
    return request;
}

}  // namespace
}  // namespace ictag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ictag;
    using namespace ictag::fuzz;
    FuzzedDataProvider in(data, size);
    CheckFrameTests(in);

    test::VirtualClock clock;
    test::FakeLine fake(clock);
    fake.failTest = false;
    fake.AddDevice("/dev/ttyFUZZ");
    fake.Open("/dev/ttyFUZZ");
    RecordingLine line(fake);
    ReaderLink link(line);
    // The fast link, with any guard: a failed exchange may be sent twice.
    const bool fast = in.ConsumeBool();
    link.SetTiming({fast, in.ConsumeIntegralInRange<unsigned>(0, kMaxFastGuardMs)});

    // What the reader sends, from time 0 on: bursts with pauses before them.
    // A burst may repeat the start of an earlier one (a reply sent again and
    // cut short), so that a short reply can meet what an earlier, longer one
    // left in the buffer.
    std::uint64_t at = 0;
    std::vector<std::vector<std::uint8_t>> sent;
    const int bursts = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < bursts; ++i) {
        at += in.ConsumeIntegralInRange(0, 450);
        std::vector<std::uint8_t> burst;
        const int kind = in.ConsumeIntegralInRange(0, 3);
        if (kind == 0 && !sent.empty()) {
            burst = sent[in.ConsumeIntegralInRange<std::size_t>(0, sent.size() - 1)];
            burst.resize(in.ConsumeIntegralInRange<std::size_t>(0, burst.size()));
        } else if (kind == 1) {
            // A well-formed frame (mostly an acknowledgement), then maybe more.
            std::uint8_t frame[kReplyCapacity] = {kStx, 0x00,
                                                  in.ConsumeBool() ? kAckCommand : in.ConsumeIntegral<std::uint8_t>(),
                                                  in.ConsumeIntegral<std::uint8_t>()};
            const auto body = in.ConsumeBytes<std::uint8_t>(frame[3]);
            CopyBytes(frame + 4, body.data(), body.size());
            burst.assign(frame, frame + SealFrame(frame));
            const auto tail = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 8));
            burst.insert(burst.end(), tail.begin(), tail.end());
        } else {
            burst = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 320));
        }
        fake.Send(burst, static_cast<unsigned>(at));
        sent.push_back(std::move(burst));
    }

    // One reply buffer for all exchanges, as the handshake and the card poll
    // share theirs: what an exchange leaves in it is there for the next.
    std::unique_ptr<std::uint8_t[]> reply(new std::uint8_t[kReplyCapacity]);
    std::memset(reply.get(), in.ConsumeIntegral<std::uint8_t>(), kReplyCapacity);
    std::uint8_t before[kReplyCapacity];
    bool hungUp = false;
    const int exchanges = in.ConsumeIntegralInRange(1, 4);
    for (int e = 0; e < exchanges; ++e) {
        const auto request = MakeRequest(in);
        const std::vector<std::uint8_t> requestCopy(request.get(), request.get() + kReplyCapacity);
        int failWriteAt = 0;
        switch (in.ConsumeIntegralInRange(0, 7)) {
            case 6:
                failWriteAt = in.ConsumeIntegralInRange(1, 30);
                fake.FailWriteAt(failWriteAt);
                break;
            case 7:
                fake.HangUp();
                hungUp = true;
                break;
            default:
                break;
        }
        std::memcpy(before, reply.get(), kReplyCapacity);

        line.Begin();
        const std::size_t first = line.exchanges.size();
        const int result = link.ExchangeFrame(request.get(), reply.get());
        // The repeat of a failed fast exchange is an exchange of its own on
        // the line (as is the wait for a quiet line before a request); the
        // call's outcome is the last one's.
        std::vector<const RecordingLine::Exchange*> requests;
        for (std::size_t i = first - 1; i < line.exchanges.size(); ++i) {
            const RecordingLine::Exchange& r = line.exchanges[i];
            if (!r.written.empty() || r.writeFailures > 0) requests.push_back(&r);
        }
        FUZZ_CHECK(requests.size() <= 1 || (fast && requests.size() == 2 && StartsWithWholeFrame(requestCopy)));
        const bool repeated = requests.size() == 2;
        if (repeated) FUZZ_CHECK(!StartsWithWholeAck(requests[0]->read) && requests[0]->writeFailures == 0);
        const RecordingLine::Exchange& x = line.exchanges.back();
        FUZZ_CHECK(SameBytes(request.get(), requestCopy.data(), kReplyCapacity));

        const bool requestValid = StartsWithWholeFrame(requestCopy);
        const std::size_t requestLength = requestValid ? requestCopy[3] + 7u : 0;
        if (!requestValid || x.writeFailures > 0) {
            // Nothing (or not all) sent, nothing read, the reply untouched.
            FUZZ_CHECK(result == -1);
            FUZZ_CHECK(x.read.empty() && x.readsWithNothing == 0);
            // A repeat whose request could not be written leaves what the
            // failed fast exchange received.
            if (!repeated) FUZZ_CHECK(SameBytes(reply.get(), before, kReplyCapacity));
            FUZZ_CHECK(x.writeFailures <= 1);
            if (!requestValid) FUZZ_CHECK(x.written.empty() && x.writeFailures == 0);
            if (x.writeFailures > 0 && !hungUp && !repeated)
                FUZZ_CHECK(failWriteAt >= 1 && x.written.size() == static_cast<std::size_t>(failWriteAt - 1));
            fake.FailWriteAt(0);
            continue;
        }
        fake.FailWriteAt(0);
        FUZZ_CHECK(!hungUp);
        FUZZ_CHECK(x.written.size() == requestLength);
        FUZZ_CHECK(SameBytes(x.written.data(), requestCopy.data(), requestLength));

        // The reply: what was read, in order, ended by one silence or by the
        // 256-byte cut.
        const std::size_t n = x.read.size();
        FUZZ_CHECK(n <= static_cast<std::size_t>(kMaxReplyBytes));
        FUZZ_CHECK(x.readsWithNothing == (n == static_cast<std::size_t>(kMaxReplyBytes) ? 0 : 1));
        FUZZ_CHECK(n == 0 ? reply[0] == 0 : SameBytes(reply.get(), x.read.data(), n));
        const bool accepted = StartsWithWholeAck(x.read);
        FUZZ_CHECK(result == (accepted ? x.read[3] : -1));
    }
    return 0;
}
