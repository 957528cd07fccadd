// Verify after write, the card-change wait and the run over a stack of
// cards, as transcripts of the serial line (virtual time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ControlIds.h"
#include "reader/ReaderCommands.h"
#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/TagReading.h"
#include "rero/TagWriting.h"
#include "support/CardReads.h"
#include "support/FakeLine.h"
#include "support/OpenLine.h"
#include "support/ScriptedOperator.h"
#include "support/SimOnFakeLine.h"

namespace ictag {
namespace {

using test::Ack;
using test::Bytes;
using test::FakeLine;
using test::Hex;
using test::kPollHex;
using test::PollReplyHex;

constexpr const char* kDevice = "/dev/ttyUSB0";
constexpr std::uint8_t kCardA[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
constexpr std::uint8_t kCardB[8] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};

std::string WriteFrame(const std::uint8_t* image, int block) {
    std::uint8_t frame[kBlockWriteFrameSize];
    BuildBlockWriteFrame(image + kTagBlockSize * block, block, kCardA, frame);
    return Hex(frame, sizeof frame);
}

// An image to write to card A over an open line; the fixture holds one, a
// case of a table makes its own.
struct TranscriptRig : test::OpenLine {
    TranscriptRig() : OpenLine(kDevice) {
        for (int i = 0; i < kTagImageSize; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        std::memcpy(outcome.reroId, kCardA, 8);
    }
    // The 64 block writes, each acknowledged.
    void ExpectBlockWrites() {
        for (int block = 0; block < kTagBlockCount; ++block) line.Expect(WriteFrame(image, block)).Reply(Ack(""));
    }
    // Read r answered with the 16 bytes of `card`.
    void ExpectRead(int read, const std::uint8_t* card) {
        line.Expect(test::ReadRequestHex(read, kCardA)).Reply(test::ReadReplyHex(card, read));
    }

    ScriptedOperator op;
    std::uint8_t image[kTagImageSize];
    WriteOutcome outcome;
};

class Transcript : public ::testing::Test, protected TranscriptRig {};

TEST_F(Transcript, VerifyReadsTheCardBackAndNamesTheFirstBlockThatDiffers) {
    struct Case {
        const char* what;
        int flippedByte;  // -1: the card holds the image
        WriteOutcome::Result result;
        int failedBlock;
        const char* messageStart;
    } cases[] = {
        {"equal", -1, WriteOutcome::Result::Written, -1, nullptr},
        {"first byte of block 7", 28, WriteOutcome::Result::Failed, 7,
         "書き込み後の確認で違いが見つかりました（ブロック7）"},
        {"last byte of the card", 255, WriteOutcome::Result::Failed, 63,
         "書き込み後の確認で違いが見つかりました（ブロック63）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TranscriptRig rig;
        std::uint8_t card[kTagImageSize];
        std::memcpy(card, rig.image, sizeof card);
        if (c.flippedByte >= 0) card[c.flippedByte] ^= 0xFF;
        rig.ExpectBlockWrites();
        for (int read = 0; read < kDumpReads; ++read) rig.ExpectRead(read, card);

        ScriptedOperator& caseOp = rig.op;
        WriteOutcome& out = rig.outcome;
        WriteImage(caseOp, rig.link, rig.image, {true, {}}, out);
        ShowWriteProblem(caseOp, out);

        EXPECT_TRUE(rig.line.TranscriptDone());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.failedBlock, c.failedBlock);
        EXPECT_EQ(out.verified, c.result == WriteOutcome::Result::Written);
        EXPECT_EQ(out.differs, c.flippedByte >= 0);
        if (c.messageStart) {
            ASSERT_EQ(caseOp.messages.size(), 1u);
            EXPECT_EQ(caseOp.messages[0].text.rfind(c.messageStart, 0), 0u) << caseOp.messages[0].text;
        } else {
            EXPECT_TRUE(caseOp.messages.empty());
        }
        // The verify's 16 reads follow the 64 writes' progress.
        ASSERT_EQ(caseOp.progress.size(), 65u + 17u);
        EXPECT_EQ(caseOp.progress.back().kind, ProgressKind::Dump);
    }
}

TEST_F(Transcript, AReadBackThatFailsThreeTimesIsNotVerifiedNeverWritten) {
    ExpectBlockWrites();
    for (int read = 0; read < 5; ++read) ExpectRead(read, image);
    line.Expect(test::ReadRequestHex(5, kCardA))
        .Silence()
        .Expect(test::ReadRequestHex(5, kCardA))
        .Reply(test::Frame(0x31, ""))
        .Expect(test::ReadRequestHex(5, kCardA))
        .Silence();

    WriteImage(op, link, image, {true, {}}, outcome);
    ShowWriteProblem(op, outcome);

    EXPECT_TRUE(line.TranscriptDone());
    EXPECT_EQ(outcome.result, WriteOutcome::Result::NotVerified);
    EXPECT_FALSE(outcome.verified);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_NE(op.messages[0].text.find("確認できませんでした"), std::string::npos);
    EXPECT_NE(op.messages[0].text, kRetryLimitMessage);
}

TEST_F(Transcript, WithoutVerifyNothingIsReadBack) {
    ExpectBlockWrites();
    WriteImage(op, link, image, {}, outcome);
    EXPECT_TRUE(line.TranscriptDone());
    EXPECT_EQ(outcome.result, WriteOutcome::Result::Written);
    EXPECT_FALSE(outcome.verified);
}

TEST_F(Transcript, AStopRequestBetweenBlocksLeavesAPartialWrite) {
    for (int block = 0; block < 3; ++block) line.Expect(WriteFrame(image, block)).Reply(Ack(""));
    int asked = 0;
    WriteImage(op, link, image, {true, [&asked] { return ++asked == 3; }}, outcome);
    EXPECT_TRUE(line.TranscriptDone());
    EXPECT_EQ(outcome.result, WriteOutcome::Result::Failed);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(outcome.failedBlock, 3);
}

// The log line's card, result, block and verify, joined by commas.
std::string LogFields(const WriteOutcome& outcome) {
    CardLogEntry entry;
    entry.outcome = outcome;
    std::vector<std::string> fields;
    std::istringstream line(CardLogLine(entry));
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    return fields.at(3) + "," + fields.at(5) + "," + fields.at(6) + "," + fields.at(7);
}

struct Listener : StackListener {
    int stopAfterQuestions = -1;  // Stop() answers AfterCard from this question on
    StopRequest request = StopRequest::AfterCard;
    int questions = 0;
    std::vector<std::string> events;

    StopRequest Stop() override {
        ++questions;
        return stopAfterQuestions >= 0 && questions > stopAfterQuestions ? request : StopRequest::None;
    }
    void WaitingForCard(int number, bool takeOffFirst) override {
        events.push_back("wait " + std::to_string(number) + (takeOffFirst ? " take off" : ""));
    }
    void CardStarted(int number, const std::uint8_t (&id)[8]) override {
        events.push_back("card " + std::to_string(number) + " " + Hex(id, 1));
    }
    void CardDone(int number, const WriteOutcome& outcome) override {
        events.push_back("done " + std::to_string(number) + " " + LogFields(outcome));
    }
};

TEST_F(Transcript, TheNextCardMustFollowAPollWithoutCardAndHaveAnotherId) {
    ReaderState state;
    Listener listener;
    line.Expect(kPollHex)
        .Reply(PollReplyHex(kCardA))  // still on the reader
        .Expect(kPollHex)
        .Reply(test::Frame(0x31, ""))  // taken off
        .Expect(kPollHex)
        .Silence()  // nothing there
        .Expect(kPollHex)
        .Reply(PollReplyHex(kCardA))  // the same card laid again
        .Expect(kPollHex)
        .Reply(PollReplyHex(kCardB));  // another card
    std::uint8_t next[8] = {};
    ASSERT_TRUE(WaitForNextCard(link, state, clock, kCardA, next, listener));
    EXPECT_EQ(Hex(next, 8), Hex(kCardB, 8));
    EXPECT_TRUE(line.TranscriptDone());
    // A pause after each poll that found no card, none after one that did.
    EXPECT_EQ(clock.sleeps, (std::vector<unsigned>{kCardWaitPauseMs, kCardWaitPauseMs}));

    // The first card of a run may be any card; a stop request ends the wait
    // before the next poll.
    line.Expect(kPollHex).Reply(PollReplyHex(kCardA));
    ASSERT_TRUE(WaitForNextCard(link, state, clock, nullptr, next, listener));
    EXPECT_EQ(Hex(next, 8), Hex(kCardA, 8));
    listener.stopAfterQuestions = 0;
    EXPECT_FALSE(WaitForNextCard(link, state, clock, kCardA, next, listener));
    EXPECT_TRUE(line.TranscriptDone());
}

// The run over a stack of three simulated cards: the second fails at block
// 20 (the reader refuses it) or reads back different at block 9. The
// fixture holds one; a case of a table makes its own.
struct StackRig : test::LinkRig {
    StackRig() {
        test::PlugIn(line, reader, kDevice);
        line.Open(kDevice);
        reader.onCardLaid = [this](const sim::CardId& id) {
            laid.push_back(Hex(id.data(), 1));
            std::memset(reader.memory, 0, sizeof reader.memory);
        };
        reader.onWrite = [this](const std::uint8_t* memory) {
            cards[Hex(reader.Config().cardId, 1)].assign(memory, memory + kTagImageSize);
            return true;
        };
        ResetTagForm(state.form);
        op.texts[IDC_URL] = "http://t.example.jp/?IDm=[IM]";
        op.texts[IDC_POPUP] = "stack";
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    }
    void PlayThreeCards() {
        reader.PlayStack({{1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2, 2, 2}, {3, 3, 3, 3, 3, 3, 3, 3}});
    }

    sim::SimReader reader;
    ScriptedOperator op;
    DiroraState state;
    Listener listener;
    std::vector<std::string> laid;
    std::map<std::string, std::vector<std::uint8_t>> cards;
};

class Stack : public ::testing::Test, protected StackRig {};

TEST_F(Stack, ThreeCardsWithAFailureOnTheSecond) {
    struct Case {
        const char* what;
        sim::FaultKind fault;
        int block;
        StackOptions options;
        std::vector<std::string> events;
        int written, failed, skipped;
    } cases[] = {
        {"refused block, the run goes on",
         sim::FaultKind::RefuseAtBlock,
         20,
         {3, false, false},
         {"wait 1", "card 1 01", "done 1 0101010101010101,written,,off", "wait 2 take off", "card 2 02",
          "done 2 0202020202020202,failed,20,off", "wait 3 take off", "card 3 03",
          "done 3 0303030303030303,written,,off"},
         2,
         1,
         0},
        {"stored byte wrong, verified, stop on error",
         sim::FaultKind::CorruptBlock,
         9,
         {3, true, true},
         {"wait 1", "card 1 01", "done 1 0101010101010101,written,,ok", "wait 2 take off", "card 2 02",
          "done 2 0202020202020202,failed,9,failed"},
         1,
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StackRig rig;
        rig.reader.AddFault({c.fault, c.block});
        rig.reader.LimitFaultsToCard({2, 2, 2, 2, 2, 2, 2, 2});
        rig.PlayThreeCards();
        std::map<std::string, std::vector<std::uint8_t>>& stored = rig.cards;
        ScriptedOperator& caseOp = rig.op;
        Listener& caseListener = rig.listener;

        const StackSummary summary = WriteStack(caseOp, rig.link, rig.state, rig.clock, c.options, caseListener);

        EXPECT_EQ(caseListener.events, c.events);
        EXPECT_EQ(summary.written, c.written);
        EXPECT_EQ(summary.failed, c.failed);
        EXPECT_EQ(summary.skipped, c.skipped);
        EXPECT_EQ(summary.stoppedOnError, c.options.stopOnError);
        EXPECT_FALSE(summary.interrupted);
        ASSERT_EQ(caseOp.messages.size(), 1u);  // the second card's problem
        // The first card holds the image; the second what the fault left.
        const std::vector<std::uint8_t>& first = stored["01"];
        const std::vector<std::uint8_t>& second = stored["02"];
        ASSERT_EQ(first.size(), 256u);
        ASSERT_EQ(second.size(), 256u);
        EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "OS7c");
        if (c.fault == sim::FaultKind::RefuseAtBlock) {
            EXPECT_TRUE(std::equal(first.begin(), first.begin() + 80, second.begin()));
            EXPECT_TRUE(std::all_of(second.begin() + 80, second.end(), [](std::uint8_t b) { return b == 0; }));
            EXPECT_EQ(stored["03"], first);
        } else {
            EXPECT_EQ(second[36], static_cast<std::uint8_t>(first[36] ^ 0xFF));
            EXPECT_EQ(stored.count("03"), 0u);  // never reached
        }
    }
}

TEST_F(Stack, AStopRequestEndsTheRunAfterTheCurrentCard) {
    PlayThreeCards();
    // Asked once before the first poll, then between blocks 1..63: from the
    // 10th question on, the stop is asked for, in the middle of card 1.
    listener.stopAfterQuestions = 10;
    const StackSummary summary = WriteStack(op, link, state, clock, {3, false, false}, listener);
    EXPECT_TRUE(summary.interrupted);
    EXPECT_EQ(summary.written, 1);
    EXPECT_EQ(summary.skipped, 2);
    EXPECT_EQ(listener.events.back(), "done 1 0101010101010101,written,,off");

    // Asked for at once (a second Ctrl-C): the card is left between two blocks.
    listener = Listener{};
    listener.stopAfterQuestions = 10;
    listener.request = StopRequest::Now;
    const StackSummary now = WriteStack(op, link, state, clock, {0, false, false}, listener);
    EXPECT_TRUE(now.interrupted);
    EXPECT_EQ(now.failed, 1);
    EXPECT_EQ(now.skipped, 0);  // until stopped: nothing counts as skipped
    EXPECT_EQ(listener.events.back(), "done 1 0202020202020202,stopped,8,off");
}

TEST_F(Stack, ARefusedFormTouchesNoCard) {
    PlayThreeCards();
    op.texts[IDC_URL] = "";
    const StackSummary summary = WriteStack(op, link, state, clock, {3, false, false}, listener);
    EXPECT_TRUE(summary.refused);
    EXPECT_TRUE(line.Requests().empty());
    EXPECT_TRUE(listener.events.empty());
}

}  // namespace
}  // namespace ictag
