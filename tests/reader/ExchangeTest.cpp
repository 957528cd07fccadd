// The exchange and the block commands, as transcripts of the serial line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "reader/LineTrace.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "support/FakeLine.h"
#include "support/Files.h"
#include "support/OpenLine.h"

namespace ictag {
namespace {

using test::Ack;
using test::Bytes;
using test::FakeLine;
using test::Frame;
using test::Hex;
using test::kEmptyAckHex;
using test::kPollHex;

const std::uint8_t kId[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const std::uint8_t kData[4] = {0x11, 0x22, 0x33, 0x44};
constexpr const char* kWriteBlock5 = "02 00 78 10 A1 05 04 11 22 33 44 01 01 02 03 04 05 06 07 08 03 06 0D";
constexpr const char* kReadBlock8 = "02 00 78 0C 23 08 04 01 01 02 03 04 05 06 07 08 03 DD 0D";

class Exchange : public ::testing::Test, protected test::OpenLine {
protected:
    Exchange() { std::memset(reply, 0xEE, sizeof reply); }
    std::uint8_t reply[kReplyCapacity];
};

TEST_F(Exchange, EmptyAcknowledgementGivesLengthZeroAfterTheTimeOut) {
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(Hex(reply, 7), kEmptyAckHex);
    EXPECT_EQ(clock.NowMs(), 200u);  // the reply ends only with the line's silence
}

// The reply's time-out counts from when the request has left the port:
// each exchange drains the line after its last request byte, and no reply
// byte is read before that.
TEST_F(Exchange, TheReplyIsReadOnlyAfterTheRequestWasDrained) {
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    const std::size_t poll = sizeof ReroPollRequest, write = kBlockWriteFrameSize;
    EXPECT_EQ(line.drainedAt, (std::vector<std::size_t>{poll, poll + write}));
    EXPECT_EQ(line.undrainedReads, 0);
}

TEST_F(Exchange, RepliesThatAreRefused) {
    struct Case {
        const char* what;
        std::string reply;
    } cases[] = {
        {"command 0x31", Frame(0x31, "")},
        {"one stray byte first", "AA" + Ack("")},
        {"checksum off by one", "02 00 30 00 03 36 0D"},
        {"LF in place of CR", "02 00 30 00 03 35 0A"},
        {"shorter than its length byte", "02 00 30 0A 00 01 11 22 33 44 55 66 77 88 03"},
    };
    for (const Case& c : cases) {
        test::OpenLine rig;
        rig.line.Expect(kPollHex).Reply(c.reply);
        EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, reply), -1) << c.what;
    }
}

TEST_F(Exchange, TwoFramesBackToBackOnlyTheFirstCounts) {
    line.Expect(kPollHex).Reply(Ack("00 01 11 22 33 44 55 66 77 88") + Ack("01 02 03"));
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 10);
    EXPECT_EQ(Hex(reply + 6, 8), "11 22 33 44 55 66 77 88");
}

TEST_F(Exchange, SilentReaderFailsAfter200msWithFirstByteCleared) {
    line.Expect(kPollHex).Silence();
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(clock.NowMs(), 200u);
}

TEST_F(Exchange, ShortReplyIsNotCompletedByAnEarlierOne) {
    // The first reply leaves a whole frame in the buffer; the second brings
    // only its first five bytes, which the stale tail would make whole.
    line.Expect(kPollHex).Reply(Ack("00 01 11 22 33 44 55 66 77 88"));
    line.Expect(kPollHex).Reply("02 00 30 0A 00");
    ASSERT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 10);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
}

TEST_F(Exchange, ReplyWithAPauseUnderTheTimeOutIsOneReply) {
    line.Expect(kPollHex).Reply("02 00 30").After(150).Reply("00 03 35 0D");
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(clock.NowMs(), 350u);
}

TEST_F(Exchange, AfterAFailureTheLateRestIsDroppedUntilTheLineIsQuiet) {
    line.Expect(kPollHex).Reply("02 00 30").After(250).Reply("00 03 35 0D");
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(clock.NowMs(), 200u);  // the failure is known at once...
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    // ...and the next request waits for the 4 late bytes (at 250) and 200 ms
    // of silence after them.
    EXPECT_EQ(line.RequestTimes(), (std::vector<std::uint64_t>{0, 450}));
}

TEST_F(Exchange, AnExchangeThatSucceededCostsTheNextOneNoWait) {
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(line.RequestTimes(), (std::vector<std::uint64_t>{0, 200}));
}

TEST_F(Exchange, At256BytesTheReplyIsCutAndTheRestIsReadNext) {
    std::string flood = kEmptyAckHex;
    for (int i = 7; i < 256; ++i) flood += " 55";
    flood += kEmptyAckHex;  // bytes 256 to 262
    line.Expect(kPollHex).Reply(flood);
    line.Expect(kPollHex).Silence();
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(clock.NowMs(), 0u);  // the 256th byte ends the reply, no time-out
    // The next exchange reads the 7 bytes left over as its reply.
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(Hex(reply, 8), std::string(kEmptyAckHex) + " 00");
}

TEST_F(Exchange, LengthByte255RequestGoesWholeAndSuchAReplyIsNeverWhole) {
    std::uint8_t request[kReplyCapacity] = {0x02, 0x00, 0x78, 0xFF};
    SealFrame(request);
    std::string data;
    for (int i = 0; i < 255; ++i) data += " 00";
    line.Expect(Hex(request, 262)).Reply(Ack(data));
    EXPECT_EQ(link.ExchangeFrame(request, reply), -1);
    EXPECT_EQ(line.written.size(), 262u);
}

TEST_F(Exchange, InvalidRequestSendsNothingAndLeavesTheReplyAlone) {
    std::uint8_t bad[9];
    std::memcpy(bad, ReroPollRequest, 9);
    bad[7] ^= 1;
    EXPECT_EQ(link.ExchangeFrame(bad, reply), -1);
    EXPECT_TRUE(line.written.empty());
    EXPECT_EQ(reply[0], 0xEE);
}

TEST_F(Exchange, FailedWriteStopsTheRequestAndLeavesTheReplyAlone) {
    line.FailWriteAt(4);
    line.Expect("02 00 78");
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(line.WrittenHex(), "02 00 78");
    EXPECT_EQ(reply[0], 0xEE);
}

TEST_F(Exchange, ClosedLineFailsAtTheFirstByte) {
    line.Close();
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(reply[0], 0xEE);
}

TEST_F(Exchange, WriteBlockAcceptsAnyAcknowledgementOnly) {
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex);
    line.Expect(kWriteBlock5).Reply(Ack("01 02"));
    line.Expect(kWriteBlock5).Reply(Frame(0x31, ""));
    line.Expect(kWriteBlock5).Silence();
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 0);
    const std::uint64_t before = clock.NowMs();
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 0);
    EXPECT_EQ(clock.NowMs() - before, 400u);  // 200 ms of quiet after the refusal, then the time-out
}

TEST_F(Exchange, ReadBlocksLeavesTheBlockDataAtPositions5To20) {
    const char* blocks = "A0 A1 A2 A3 B0 B1 B2 B3 C0 C1 C2 C3 D0 D1 D2 D3";
    line.Expect(kReadBlock8).Reply(Ack(std::string("00 ") + blocks));
    line.Expect(kReadBlock8).Reply(Frame(0x31, ""));
    ASSERT_EQ(link.ReadBlocks(reply, 8, 4, kId), 1);
    EXPECT_EQ(Hex(reply + 5, 16), blocks);
    EXPECT_EQ(link.ReadBlocks(reply, 8, 4, kId), 0);
}

TEST_F(Exchange, ReadBlocksRefusesAnAcknowledgementWithoutTheDataAskedFor) {
    // No data, the first byte alone, and one block byte short.
    const std::string cases[] = {"", "00", "00 A0 A1 A2 A3 B0 B1 B2 B3 C0 C1 C2 C3 D0 D1 D2"};
    for (const std::string& data : cases) {
        test::OpenLine rig;
        rig.line.Expect(kReadBlock8).Reply(Ack(data));
        EXPECT_EQ(rig.link.ReadBlocks(reply, 8, 4, kId), 0) << "data: " << data;
    }
}

TEST_F(Exchange, BlockCommandsFailWhenARequestByteCannotBeWritten) {
    line.Expect("02 00 78 10 A1 05 04 11 22 33");
    line.FailWriteAt(11);
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 0);
    line.Expect("02 00 78");
    line.FailWriteAt(4);
    EXPECT_EQ(link.ReadBlocks(reply, 8, 4, kId), 0);
}

// Fast mode: a whole frame and the guard time end the reply.
class FastExchange : public Exchange {
protected:
    FastExchange() { link.SetTiming({true, 20}); }
};

TEST_F(FastExchange, WholeFrameEndsAfterTheGuardAndLaterBytesInsideItStayInTheReply) {
    struct Case {
        const char* what;
        unsigned guardMs;
        std::string before, after;  // the reply is before, a pause of 10 ms, then after
        std::uint64_t endsAt;
    } cases[] = {
        {"a frame alone", 20, kEmptyAckHex, "", 20},
        {"guard 0", 0, kEmptyAckHex, "", 0},
        {"bytes 10 ms after the frame", 20, kEmptyAckHex, "AA BB", 30},
        {"bytes 10 ms after the frame, guard 5", 5, kEmptyAckHex, "AA BB", 5},
        {"frame whole only after the pause", 20, "02 00 30 00", "03 35 0D", 30},
        {"frame whole only after the pause, guard 0", 0, "02 00 30 00", "03 35 0D", 10},
    };
    for (const Case& c : cases) {
        test::OpenLine rig;
        rig.line.Expect(kPollHex).Reply(c.before).After(10).Reply(c.after);
        rig.link.SetTiming({true, c.guardMs});
        EXPECT_EQ(rig.link.ExchangeFrame(ReroPollRequest, reply), 0) << c.what;
        EXPECT_EQ(rig.clock.NowMs(), c.endsAt) << c.what;
        EXPECT_EQ(rig.link.LastEnd(), ExchangeEnd::FastEnd) << c.what;
        EXPECT_FALSE(rig.link.LastWasRepeat()) << c.what;
    }
}

TEST_F(FastExchange, AnnouncedLengthPastWhatComesWaitsForTheFaithfulEnd) {
    // Length byte 0x20: the 7 bytes are no whole frame, so only silence ends it.
    line.Expect(kPollHex).Reply("02 00 30 20 03 35 0D");
    line.Expect(kPollHex).Reply("02 00 30 20 03 35 0D");
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(link.LastEnd(), ExchangeEnd::Silence);
    // 200 ms silence, 200 ms quiet line, repeat with its 200 ms silence.
    EXPECT_EQ(clock.NowMs(), 600u);
}

TEST_F(FastExchange, InputWaitingBeforeARequestIsDropped) {
    // A stray byte on the line from the start, and the late tail of the
    // first reply that arrives while the caller is busy elsewhere.
    line.Reply("AA");
    line.Expect(kPollHex).Reply(kEmptyAckHex).After(25).Reply("BB CC");
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(clock.NowMs(), 20u);
    clock.Advance(50);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), 0);
    EXPECT_EQ(line.droppedInputAt, (std::vector<std::size_t>{0, 9}));  // before each request's first byte
    EXPECT_EQ(link.Strays(), 3u);  // read and counted first: the reader said more than it was asked
    EXPECT_FALSE(link.LastWasRepeat());
}

TEST_F(FastExchange, AFailedReplyIsRepeatedOnceTheFaithfulWay) {
    // The reader was not listening yet: silence; then the repeat after a
    // quiet line, whose reply ends only with 200 ms of silence.
    line.Expect(kWriteBlock5).Silence();
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex);
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    EXPECT_TRUE(link.LastWasRepeat());
    EXPECT_EQ(link.LastEnd(), ExchangeEnd::Silence);
    EXPECT_EQ(line.RequestTimes(), (std::vector<std::uint64_t>{0, 400}));
    EXPECT_EQ(clock.NowMs(), 600u);
    // Only the drop before the fast request looked for waiting bytes; the
    // repeat never used the guard.
    EXPECT_EQ(line.readsWithin, std::vector<unsigned>{0});

    // A late tail that spoils the next reply: that one is repeated too, and
    // the next exchange is fast again.
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex).After(25).Reply("00 01");
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex);
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex);
    line.Expect(kWriteBlock5).Reply(kEmptyAckHex);
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    EXPECT_FALSE(link.LastWasRepeat());
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    EXPECT_TRUE(link.LastWasRepeat());
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 1);
    EXPECT_FALSE(link.LastWasRepeat());
    EXPECT_EQ(link.LastEnd(), ExchangeEnd::FastEnd);
}

TEST_F(FastExchange, ARepeatThatFailsTooCountsAsOneFailure) {
    line.Expect(kWriteBlock5).Reply(Frame(0x31, ""));
    line.Expect(kWriteBlock5).Reply(Frame(0x31, ""));
    EXPECT_EQ(link.WriteBlock(kData, 5, kId), 0);
    EXPECT_EQ(line.Requests().size(), 2u);
}

// A poll of a run that waits for a card: a refusal that came whole is the
// answer ("no card"), neither repeated nor followed by a quiet line; a
// refusal with bytes after it, or a reply cut short, is still repeated.
TEST_F(FastExchange, ARefusalTakenAsTheAnswerIsNotRepeated) {
    const std::string refusal = Frame(0x31, "");
    struct Case {
        const char* what;
        std::string reply;
        bool fast;
        std::size_t requests;
        std::uint64_t endsAt;  // the next request goes out at once after this
    } cases[] = {
        {"a whole refusal", refusal, true, 1, 20},
        {"a refusal with a byte after it", refusal + " AA", true, 2, 420},
        {"half a refusal", "02 00 31", true, 2, 600},
        {"a whole refusal, faithful link", refusal, false, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::OpenLine rig;
        rig.link.SetTiming({c.fast, 20});
        rig.line.Expect(kPollHex).Reply(c.reply);
        if (c.requests == 2) rig.line.Expect(kPollHex).Reply(c.reply);
        EXPECT_EQ(rig.link.ExchangeTakingRefusal(ReroPollRequest, reply), -1);
        EXPECT_EQ(rig.line.Requests().size(), c.requests);
        EXPECT_EQ(rig.clock.NowMs(), c.endsAt);
        // The next poll: at once after a refusal taken as the answer, after
        // a quiet line otherwise.
        rig.line.Expect(kPollHex).Reply(Ack("00 01 " + Hex(kId, 8)));
        const std::uint64_t before = rig.clock.NowMs();
        EXPECT_EQ(rig.link.ExchangeTakingRefusal(ReroPollRequest, reply), 10);
        EXPECT_EQ(rig.line.RequestTimes().back() - before, c.requests == 1 && c.fast ? 0u : 200u);
    }
}

TEST_F(FastExchange, NoRepeatAfterAHangUpOrAByteNotWritten) {
    line.Expect("02 00 78");
    line.FailWriteAt(4);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(line.WrittenHex(), "02 00 78");

    test::OpenLine hung;
    hung.line.HangUp();
    hung.link.SetTiming({true, 20});
    EXPECT_EQ(hung.link.ExchangeFrame(ReroPollRequest, reply), -1);
    EXPECT_EQ(hung.link.LastEnd(), ExchangeEnd::HangUp);
    EXPECT_FALSE(hung.link.LastWasRepeat());
}

TEST_F(Exchange, FaithfulModeNeitherDropsInputNorShortensARead) {
    line.Reply("AA");
    line.Expect(kPollHex).Reply(kEmptyAckHex);
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);  // the stray byte starts the reply
    EXPECT_TRUE(line.droppedInputAt.empty());
    EXPECT_TRUE(line.readsWithin.empty());
    EXPECT_EQ(link.LastEnd(), ExchangeEnd::Silence);
}

// A trace file as the programs open it (LF line ends on Windows too), read
// back once written.
class TraceFileFixture {
public:
    TraceFileFixture()
        : path_(std::filesystem::temp_directory_path() /
                ("ictag-trace-" + std::to_string(std::random_device()()) + ".txt")),
          out_(OpenTraceFile(path_.string().c_str())) {}
    ~TraceFileFixture() {
        if (out_ != nullptr) std::fclose(out_);
        std::filesystem::remove(path_);
    }
    std::FILE* Out() const { return out_; }
    // Closes the file and returns what it holds.
    std::string Text() {
        std::fclose(out_);
        out_ = nullptr;
        return test::ReadFile(path_.string());
    }

private:
    std::filesystem::path path_;
    std::FILE* out_;
};

// The trace of a few exchanges, read back as the lines it wrote.
TEST(LineTraceTest, OneLinePerExchangeWithTimeBytesAndWhyItEnded) {
    TraceFileFixture file;
    std::FILE* out = file.Out();
    ASSERT_NE(out, nullptr);
    test::OpenLine rig;
    rig.clock.Advance(5000);  // times count from the start of the trace
    LineTrace trace(out, rig.clock);
    rig.link.SetTrace(&trace);
    std::uint8_t reply[kReplyCapacity];

    std::string flood;
    for (int i = 0; i < 260; ++i) flood += " 55";
    rig.line.Expect(kPollHex).Reply(kEmptyAckHex);
    rig.line.Expect(kPollHex).Silence();
    rig.line.Expect(kPollHex).After(250).Reply("02 00 30");
    rig.line.Expect(kPollHex).Reply(flood);
    rig.line.Expect(kPollHex).Reply(kEmptyAckHex);
    for (int i = 0; i < 5; ++i) rig.link.ExchangeFrame(ReroPollRequest, reply);
    rig.line.HangUp();
    rig.link.ExchangeFrame(ReroPollRequest, reply);

    std::string floodShown;
    for (int i = 0; i < 256; ++i) floodShown += " 55";
    const std::string expected = std::string("0 ms > ") + kPollHex + " < " + kEmptyAckHex + " (silence)\n" +
                                 "200 ms > " + kPollHex + " < - (silence)\n" + "600 ms > " + kPollHex +
                                 " < - (silence)\n" +
                                 "800 ms ~ 02 00 30 (dropped; silence)\n" +  // the late reply, then 200 ms quiet
                                 "1050 ms > " + kPollHex + " <" + floodShown + " (256 bytes)\n" +
                                 "1050 ms ~ 55 55 55 55 (dropped; silence)\n" + "1250 ms > " + kPollHex + " < " +
                                 kEmptyAckHex + " (silence)\n" + "1450 ms > - < - (hang-up)\n";
    EXPECT_EQ(file.Text(), expected);
}

// Fast: which rule ended each exchange, and which was the faithful repeat.
TEST(LineTraceTest, FastEndAndFallbackAreMarked) {
    TraceFileFixture file;
    std::FILE* out = file.Out();
    ASSERT_NE(out, nullptr);
    test::OpenLine rig;
    LineTrace trace(out, rig.clock);
    rig.link.SetTrace(&trace);
    rig.link.SetTiming({true, 20});
    std::uint8_t reply[kReplyCapacity];
    rig.line.Expect(kPollHex).Reply(kEmptyAckHex);
    rig.line.Expect(kPollHex).Silence();
    rig.line.Expect(kPollHex).Reply(kEmptyAckHex);
    rig.link.ExchangeFrame(ReroPollRequest, reply);
    rig.link.ExchangeFrame(ReroPollRequest, reply);
    const std::string expected = std::string("0 ms > ") + kPollHex + " < " + kEmptyAckHex + " (fast end)\n" +
                                 "20 ms > " + kPollHex + " < - (silence)\n" + "420 ms > " + kPollHex + " < " +
                                 kEmptyAckHex + " (fallback, silence)\n";
    EXPECT_EQ(file.Text(), expected);
}

}  // namespace
}  // namespace ictag
