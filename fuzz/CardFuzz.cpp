// Fuzz target: the card poll and the handling of block replies, through the
// card commands as the dialog runs them (card ID, dump, write).
//
// The input picks the command, then, request by request, what the reader
// answers: nothing, a well-formed acknowledgement of any length, any bytes,
// an acknowledgement split in two with a pause, one with bytes after it, a
// flood, or a hang-up; and the operator's answers at the card prompt (Retry
// or Cancel). When the input runs out the reader is silent and the operator
// cancels. Every exchange is recorded; the command's outcome must follow
// from what each exchange really received.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>

#include "FuzzCheck.h"
#include "RecordingLine.h"
#include "platform/ControlIds.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "rero/DiroraState.h"
#include "rero/ReroIdentification.h"
#include "rero/TagReading.h"
#include "rero/TagWriting.h"
#include "support/FakeLine.h"
#include "support/ScriptedOperator.h"
#include "support/VirtualClock.h"
#include "tag/CollectForm.h"
#include "tag/TagDump.h"
#include "tag/TagImage.h"

namespace ictag::fuzz {
namespace {

std::vector<std::uint8_t> AckFrame(const std::vector<std::uint8_t>& data) {
    std::uint8_t frame[kReplyCapacity] = {kStx, 0x00, kAckCommand, static_cast<std::uint8_t>(data.size())};
    CopyBytes(frame + 4, data.data(), data.size());
    return std::vector<std::uint8_t>(frame, frame + SealFrame(frame));
}

// The reader's answer to one request, from the input.
void ReaderAnswers(FuzzedDataProvider& in, test::FakeLine& line) {
    if (in.remaining_bytes() == 0) return;  // silence
    const int kind = in.ConsumeIntegralInRange(0, 7);
    const unsigned delay = in.ConsumeIntegralInRange(0, 260);
    auto ack = [&] { return AckFrame(in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 255))); };
    switch (kind) {
        case 0:
            return;
        case 1:
        case 2:
            line.Send(ack(), delay);
            return;
        case 3:
            line.Send(in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 300)), delay);
            return;
        case 4: {
            const auto frame = ack();
            const std::size_t cut = in.ConsumeIntegralInRange<std::size_t>(0, frame.size());
            const unsigned gap = in.ConsumeIntegralInRange(0, 400);
            line.Send({frame.begin(), frame.begin() + static_cast<long>(cut)}, delay);
            line.Send({frame.begin() + static_cast<long>(cut), frame.end()}, delay + gap);
            return;
        }
        case 5: {
            auto frame = ack();
            const auto tail = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(1, 300));
            frame.insert(frame.end(), tail.begin(), tail.end());
            line.Send(frame, delay);
            return;
        }
        case 6:
            line.Send(
                std::vector<std::uint8_t>(in.ConsumeIntegralInRange(257, 700), in.ConsumeIntegral<std::uint8_t>()),
                delay);
            return;
        default:
            line.HangUp();
            return;
    }
}

// The bytes a reply buffer holds after an exchange that read `read`: those
// bytes, then zeros.
std::uint8_t Held(const std::vector<std::uint8_t>& read, std::size_t at) { return at < read.size() ? read[at] : 0; }

// A poll request, or the part of one sent before a write failed.
bool IsPoll(const RecordingLine::Exchange& x) {
    const bool whole = x.writeFailures == 0;
    return (whole ? x.written.size() == sizeof ReroPollRequest : x.written.size() < sizeof ReroPollRequest) &&
           SameBytes(x.written.data(), ReroPollRequest, x.written.size());
}

// A poll that a card answered: sent whole, and a whole acknowledgement with
// exactly 10 data bytes received in the same exchange.
bool PollAnswered(const RecordingLine::Exchange& x) {
    return x.writeFailures == 0 && StartsWithWholeAck(x.read) && x.read[3] == 10;
}

// The polls at the start of `xs`: every one before the first answered one
// must have found no card, each followed by the card prompt (Retry, but
// Cancel for the last when nothing answered). Returns how many exchanges the
// polls took; `answered` and `id` tell whether and which card answered.
std::size_t CheckPolls(const std::vector<RecordingLine::Exchange>& xs, const ScriptedOperator& op, bool& answered,
                       std::uint8_t (&id)[8]) {
    std::size_t polls = 0;
    while (polls < xs.size() && IsPoll(xs[polls]) && !PollAnswered(xs[polls])) ++polls;
    answered = polls < xs.size() && IsPoll(xs[polls]);
    if (answered) {
        std::memcpy(id, xs[polls].read.data() + 6, 8);
        ++polls;
    } else {
        FUZZ_CHECK(polls == xs.size());
    }
    // A poll that finds the line hung up ends the polling without a prompt.
    const bool lost = !answered && polls > 0 && xs[polls - 1].hungUp;
    std::size_t prompts = 0;
    for (const auto& m : op.messages) {
        if (m.text != kNoCardMessage) continue;
        FUZZ_CHECK(m.buttons == Buttons::RetryCancel);
        FUZZ_CHECK(prompts + 1 == polls || m.answer != Answer::Cancel);
        ++prompts;
    }
    FUZZ_CHECK(prompts == (answered || lost ? polls - 1 : polls));
    if (!answered && !lost) FUZZ_CHECK(prompts > 0 && op.messages.back().answer == Answer::Cancel);
    return polls;
}

void CheckCardId(FuzzedDataProvider& in, test::FakeLine& fake, RecordingLine& line, ReaderLink& link,
                 ScriptedOperator& op) {
    ReaderState state;
    std::uint8_t id[8];
    std::memset(id, 0xA5, sizeof id);
    fake.SetResponder([&](const std::uint8_t*, std::size_t) {
        ReaderAnswers(in, fake);
        return std::vector<std::uint8_t>();
    });
    bool answered = false;
    std::uint8_t got[8];
    if (in.ConsumeBool()) {
        op.texts[IDC_UID_TEXT] = "before";
        std::uint8_t shown[8];
        const bool result = ShowReroId(op, link, state, shown);
        FUZZ_CHECK(CheckPolls(line.exchanges, op, answered, got) == line.exchanges.size());
        FUZZ_CHECK(result == answered);
        FUZZ_CHECK(op.texts[IDC_UID_TEXT] == (result ? FormatReroId(got) : ""));
        if (result) FUZZ_CHECK(SameBytes(shown, got, 8));
        return;
    }
    const int result = ReadReroId(op, link, state, id);
    FUZZ_CHECK(CheckPolls(line.exchanges, op, answered, got) == line.exchanges.size());
    FUZZ_CHECK(result == (answered ? 1 : 0));
    if (result == 1) {
        FUZZ_CHECK(SameBytes(id, got, 8));
    } else {
        FUZZ_CHECK(result == 0);
        for (std::uint8_t b : id) FUZZ_CHECK(b == 0xA5);
        FUZZ_CHECK(state.pollHungUp || (!op.messages.empty() && op.messages.back().answer == Answer::Cancel));
    }
}

void CheckDump(FuzzedDataProvider& in, test::FakeLine& fake, RecordingLine& line, ReaderLink& link,
               ScriptedOperator& op) {
    ReaderState state;
    fake.SetResponder([&](const std::uint8_t*, std::size_t) {
        ReaderAnswers(in, fake);
        return std::vector<std::uint8_t>();
    });
    op.texts[IDC_DUMP_TEXT] = "before";
    CardDump data;
    std::memset(&data, 0xA5, sizeof data);
    const bool shown = DumpTag(op, link, state, data);
    FUZZ_CHECK(op.waitDepth == 0);

    const auto& xs = line.exchanges;
    std::uint8_t id[8] = {};
    bool polled = false;
    std::size_t at = CheckPolls(xs, op, polled, id);

    // The reads: 4 blocks from 4r, up to three attempts each, in order.
    constexpr int kReadBytes = kBlocksPerRead * kTagBlockSize;
    std::uint8_t dump[kTagImageSize] = {};
    int read = 0, attempts = 0;
    bool gaveUp = false;
    for (; at < xs.size(); ++at) {
        FUZZ_CHECK(!gaveUp && read < kDumpReads);
        std::uint8_t expected[kBlockReadFrameSize];
        BuildBlockReadFrame(kBlocksPerRead * read, kBlocksPerRead, id, expected);
        const auto& x = xs[at];
        const bool sent = x.writeFailures == 0;
        FUZZ_CHECK(sent ? x.written.size() == sizeof expected : x.written.size() < sizeof expected);
        FUZZ_CHECK(SameBytes(x.written.data(), expected, x.written.size()));
        // Acknowledged with the 16 block bytes (and the byte before them).
        if (sent && StartsWithWholeAck(x.read) && x.read[3] >= 1 + kReadBytes) {
            for (int i = 0; i < kReadBytes; ++i)
                dump[kReadBytes * read + i] = Held(x.read, 5 + static_cast<std::size_t>(i));
            ++read;
            attempts = 0;
        } else if (++attempts == kReadAttempts) {
            gaveUp = true;
        }
    }
    const bool limitShown = !op.messages.empty() && op.messages.back().text == kRetryLimitMessage;
    if (shown) {
        FUZZ_CHECK(read == kDumpReads && !limitShown);
        FUZZ_CHECK(op.texts[IDC_DUMP_TEXT] == FormatTagDump(dump, "\r\n"));
        FUZZ_CHECK(SameBytes(data.memory, dump, sizeof dump) && SameBytes(data.reroId, id, sizeof id));
    } else {
        FUZZ_CHECK(op.texts[IDC_DUMP_TEXT] == "before");
        for (std::uint8_t b : data.memory) FUZZ_CHECK(b == 0xA5);
        FUZZ_CHECK(polled ? gaveUp && limitShown : read == 0 && !limitShown);
    }
}

void CheckWrite(FuzzedDataProvider& in, test::FakeLine& fake, RecordingLine& line, ReaderLink& link,
                ScriptedOperator& op) {
    DiroraState state;
    ResetTagForm(state.form);
    state.reader.customerId = {{0x12, 0x34}};
    op.texts[IDC_URL] = "http://tag.example.jp/?CI=[CI]&IDm=[IM][CT]";
    op.texts[IDC_POPUP] = "ABC";
    op.combos[IDC_VOLUME] = 3;

    // The image the same form gives.
    std::uint8_t image[kTagImageSize];
    {
        DiroraState copy = state;
        ScriptedOperator quiet = op;
        FUZZ_CHECK(CollectForm(quiet, copy.form) && BuildTagImage(quiet, copy.form, copy.reader.customerId, image));
    }

    fake.SetResponder([&](const std::uint8_t*, std::size_t) {
        ReaderAnswers(in, fake);
        return std::vector<std::uint8_t>();
    });
    const WriteOutcome outcome = WriteTag(op, link, state);
    FUZZ_CHECK(op.waitDepth == 0);
    const auto& xs = line.exchanges;
    std::uint8_t id[8] = {};
    bool answered = false;
    std::size_t at = CheckPolls(xs, op, answered, id);
    FUZZ_CHECK(outcome.result != WriteOutcome::Result::Refused);
    FUZZ_CHECK(answered == (outcome.result != WriteOutcome::Result::Cancelled));
    if (answered) FUZZ_CHECK(SameBytes(outcome.reroId, id, 8));

    int block = 0;
    bool failed = false;
    for (; at < xs.size(); ++at, ++block) {
        FUZZ_CHECK(!failed && block < kTagBlockCount);
        std::uint8_t expected[kBlockWriteFrameSize];
        BuildBlockWriteFrame(image + kTagBlockSize * block, block, id, expected);
        const auto& x = xs[at];
        const bool sent = x.writeFailures == 0;
        FUZZ_CHECK(sent ? x.written.size() == sizeof expected : x.written.size() < sizeof expected);
        FUZZ_CHECK(SameBytes(x.written.data(), expected, x.written.size()));
        if (!sent || !StartsWithWholeAck(x.read)) failed = true;
        if (!failed) continue;
        FUZZ_CHECK(outcome.result == WriteOutcome::Result::Failed && outcome.failedBlock == block);
    }
    if (outcome.result == WriteOutcome::Result::Written) FUZZ_CHECK(block == kTagBlockCount && !failed);
    if (outcome.result == WriteOutcome::Result::Failed) {
        FUZZ_CHECK(failed);
        FUZZ_CHECK(!op.messages.empty() && op.messages.back().buttons == Buttons::Ok &&
                   op.messages.back().text.find("（ブロック" + std::to_string(outcome.failedBlock) + "）") !=
                       std::string::npos);
    }
    if (outcome.result == WriteOutcome::Result::Cancelled) FUZZ_CHECK(block == 0);
}

}  // namespace
}  // namespace ictag::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ictag;
    using namespace ictag::fuzz;
    FuzzedDataProvider in(data, size);
    const int command = in.ConsumeIntegralInRange(0, 2);

    test::VirtualClock clock;
    test::FakeLine fake(clock);
    fake.failTest = false;
    fake.AddDevice("/dev/ttyFUZZ");
    fake.Open("/dev/ttyFUZZ");
    RecordingLine line(fake);
    ReaderLink link(line);
    ScriptedOperator op;
    // The card prompt: Retry or Cancel from the input; Cancel once it is used up.
    op.onMessage = [&in](const std::string&, Buttons buttons, Answer& answer) {
        answer = buttons == Buttons::RetryCancel && in.ConsumeBool() ? Answer::Retry : Answer::Cancel;
        if (buttons == Buttons::Ok) answer = Answer::Ok;
        return true;
    };

    switch (command) {
        case 0:
            CheckCardId(in, fake, line, link, op);
            break;
        case 1:
            CheckDump(in, fake, line, link, op);
            break;
        default:
            CheckWrite(in, fake, line, link, op);
            break;
    }
    return 0;
}
