// The fast link's guard learnt from the reader's own replies, and what it
// counts when the replies stop matching the requests one to one: as
// transcripts with the reader's pauses on the scripted line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "support/FakeLine.h"
#include "support/VirtualClock.h"

namespace ictag {
namespace {

using test::Bytes;
using test::FakeLine;
using test::Hex;
using test::kEmptyAckHex;
using test::kPollHex;

const std::uint8_t kId[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const std::uint8_t kData[4] = {0x11, 0x22, 0x33, 0x44};
constexpr const char* kWriteBlock5 = "02 00 78 10 A1 05 04 11 22 33 44 01 01 02 03 04 05 06 07 08 03 06 0D";
const std::string kPollReply = test::PollReplyHex(kId);  // 17 bytes: 16 pauses

// A reader on an open line, and the fast link with a clock.
struct FastRig {
    explicit FastRig(LinkTiming timing = {true, kDefaultFastGuardMs}, bool withClock = true)
        : link(line, withClock ? &clock : nullptr) {
        line.AddDevice("/dev/ttyUSB0");
        line.Open("/dev/ttyUSB0");
        link.SetTiming(timing);
    }
    // The reader answers `request` `latencyMs` after it, its bytes `gapMs`
    // apart.
    void Answer(const char* request, const std::string& hex, unsigned latencyMs, unsigned gapMs) {
        line.Expect(request).After(latencyMs);
        const std::vector<std::uint8_t> bytes = Bytes(hex);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0) line.After(gapMs);
            line.Reply(Hex(&bytes[i], 1));
        }
    }
    // The guards the replies were given (the drops' looks at waiting
    // bytes, which wait 0 ms, left out).
    std::vector<unsigned> Guards() const {
        std::vector<unsigned> guards;
        for (unsigned ms : line.readsWithin)
            if (ms > 0) guards.push_back(ms);
        return guards;
    }
    test::VirtualClock clock;
    FakeLine line{clock};
    ReaderLink link;
    std::uint8_t reply[kReplyCapacity] = {};
};

TEST(FastGuard, IsLearntFromTheReadersPausesUnlessGiven) {
    // Eight polls, the pauses between the bytes of each reply in ms: the
    // third reply's wider pauses widen the guard for the next four replies.
    const unsigned gaps[] = {1, 1, 3, 1, 1, 1, 1, 1};
    struct Case {
        const char* what;
        LinkTiming timing;
        bool withClock;
        std::vector<unsigned> guards;
    } cases[] = {
        {"learnt: today's guard until a reply has shown its pauses, then the widest pause of the last four replies",
         {true, kDefaultFastGuardMs},
         true,
         {20, 1, 1, 3, 3, 3, 3, 1}},
        {"a guard of one's own choosing learns nothing", {true, 20, true}, true, {20, 20, 20, 20, 20, 20, 20, 20}},
        {"guard 0 given", {true, 0, true}, true, {}},
        {"no clock to learn by", {true, 20}, false, {20, 20, 20, 20, 20, 20, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FastRig rig(c.timing, c.withClock);
        for (unsigned gap : gaps) rig.Answer(kPollHex, kPollReply, 0, gap);
        for (std::size_t i = 0; i < std::size(gaps); ++i)
            EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, rig.reply), 10);
        EXPECT_EQ(rig.Guards(), c.guards);
        EXPECT_EQ(rig.link.Strays(), 0u);
        EXPECT_EQ(rig.line.Requests().size(), std::size(gaps));  // nothing repeated
    }
}

TEST(FastGuard, NeverShorterThanTheResolutionOfItsWait) {
    FastRig rig;
    for (int i = 0; i < 3; ++i) rig.Answer(kPollHex, kPollReply, 0, 0);  // all bytes at once
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, rig.reply), 10);
    EXPECT_EQ(rig.Guards(), (std::vector<unsigned>{20, kGuardResolutionMs, kGuardResolutionMs}));
}

// Each case: four polls that teach the guard (1 ms) and how soon the reader
// answers (40 ms), then what the reader does to the fifth and sixth.
TEST(FastStrays, BytesThatAreNoOneReplyPerRequestAreCounted) {
    struct Case {
        const char* what;
        // The fifth poll's reply and what follows it, as transcript steps
        // on the rig.
        void (*reader)(FastRig& rig);
        int exchanges;     // of the link, after the two
        unsigned pauseMs;  // between the fifth and the sixth
        std::uint64_t strays;
        std::size_t requests;  // in all, the faithful repeats among them
        std::vector<unsigned> guards;
    } cases[] = {
        {"one reply per request",
         [](FastRig& r) {
             r.Answer(kPollHex, kPollReply, 40, 1);
             r.Answer(kPollHex, kPollReply, 40, 1);
         },
         2,
         0,
         0,
         6,
         {20, 1, 1, 1, 1, 1}},
        {"a byte inside the guard after the whole reply: counted",
         [](FastRig& r) {
             r.Answer(kPollHex, kPollReply, 40, 1);
             r.line.After(1).Reply("AA");
             r.Answer(kPollHex, kPollReply, 40, 1);
         },
         2,
         0,
         1,
         6,
         {20, 1, 1, 1, 1, 1, 1}},
        {"a repeat after the guard, dropped before the next request: counted, and the guard covers it",
         [](FastRig& r) {
             r.Answer(kPollHex, kPollReply, 40, 1);
             r.line.After(3).Reply(kPollReply);
             r.Answer(kPollHex, kPollReply, 40, 1);
         },
         2,
         5,
         17,
         6,
         {20, 1, 1, 1, 1, 1 + 5}},
        {"a reply that begins too early to be the answer: counted, and the poll is asked again the faithful way "
         "(one exchange)",
         [](FastRig& r) {
             r.Answer(kPollHex, kPollReply, 5, 0);
             r.Answer(kPollHex, kPollReply, 40, 0);
         },
         1,
         0,
         1,
         6,
         {20, 1, 1, 1, 1}},
        {"a late reply: not counted, but the next reply is watched as long as it was late and the guard",
         [](FastRig& r) {
             r.Answer(kPollHex, kPollReply, 100, 1);
             r.Answer(kPollHex, kPollReply, 40, 1);
         },
         2,
         0,
         0,
         6,
         {20, 1, 1, 1, 1, 100 + 1 + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FastRig rig;
        for (int i = 0; i < 4; ++i) rig.Answer(kPollHex, kPollReply, 40, 1);
        c.reader(rig);
        for (int i = 0; i < 4 + c.exchanges; ++i) {
            if (i == 5) rig.clock.Advance(c.pauseMs);
            EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, rig.reply), 10) << i;
        }
        EXPECT_EQ(rig.link.Strays(), c.strays);
        EXPECT_EQ(rig.line.Requests().size(), c.requests);
        EXPECT_EQ(rig.Guards(), c.guards);
    }
}

// An answer that a busy machine held up once is no measure of how soon the
// reader answers: the answers that follow at the usual pace are not early,
// and answers that varied widen the margin by as much.
TEST(FastStrays, AnswersThatVariedAreNotTakenForEarlyOnes) {
    struct Case {
        const char* what;
        std::vector<unsigned> latencies;  // of the polls' answers, in ms
        std::uint64_t strays;
    } cases[] = {
        {"the first answer late, then the usual pace", {30, 10, 10, 10, 10, 10}, 0},
        {"answers from 10 to 30 ms, then one at 8", {10, 30, 20, 10, 8}, 0},
        {"answers at 30 ms, then one at 10", {30, 30, 30, 30, 10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FastRig rig;
        for (unsigned ms : c.latencies) rig.Answer(kPollHex, kPollReply, ms, 1);
        if (c.strays > 0) rig.line.Expect(kPollHex).Reply(kPollReply);  // the faithful repeat
        for (std::size_t i = 0; i < c.latencies.size(); ++i)
            EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, rig.reply), 10) << i;
        EXPECT_EQ(rig.link.Strays(), c.strays);
    }
}

// A repeat of a block's acknowledgement taken for the next block's answer
// is the fault that loses blocks: the repeat that comes before the reader
// could have answered fails that block, which is then written again.
TEST(FastStrays, ARepeatedAcknowledgementIsNotTakenForTheNextAnswer) {
    FastRig rig;
    for (int i = 0; i < 4; ++i) rig.Answer(kWriteBlock5, kEmptyAckHex, 40, 1);  // the guard learnt: 1 ms
    // The repeat 5 ms after the fourth reply, and the reader did not hear
    // the fifth request: the faithful repeat is its answer.
    rig.line.After(5).Reply(kEmptyAckHex);
    rig.line.Expect(kWriteBlock5).Silence();
    rig.Answer(kWriteBlock5, kEmptyAckHex, 40, 1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rig.link.WriteBlock(kData, 5, kId), 1) << i;
    EXPECT_TRUE(rig.link.LastWasRepeat());
    EXPECT_EQ(rig.Guards(), (std::vector<unsigned>{20, 20, 1, 1, 1}));  // an acknowledgement shows 6 pauses
    EXPECT_EQ(rig.link.Strays(), 1u);
}

TEST(FastGuard, AReaderThatMissedAFastRequestKeepsTodaysGuard) {
    FastRig rig;
    rig.Answer(kPollHex, kPollReply, 0, 1);
    rig.Answer(kPollHex, kPollReply, 0, 1);
    rig.line.Expect(kPollHex).Silence();  // not listening yet, 2 ms after its reply
    rig.Answer(kPollHex, kPollReply, 0, 1);
    rig.Answer(kPollHex, kPollReply, 0, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, rig.reply), 10) << i;
    EXPECT_EQ(rig.Guards(), (std::vector<unsigned>{20, 1, 20}));  // the repeat is faithful
    EXPECT_EQ(rig.link.Strays(), 0u);
}

}  // namespace
}  // namespace ictag
