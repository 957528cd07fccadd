// Verify after write and a write stopped between blocks, as transcripts of
// the serial line (virtual time). The runs over many cards: CardRunTest.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reader/ReaderCommands.h"
#include "rero/TagReading.h"
#include "rero/TagWriting.h"
#include "support/CardReads.h"
#include "support/FakeLine.h"
#include "support/OpenLine.h"
#include "support/ScriptedOperator.h"

namespace ictag {
namespace {

using test::Ack;
using test::Hex;

// Each test scripts the requests the line must see and the replies it gives, calls WriteImage,
// then checks the outcome, the messages and that the script was used up. TranscriptRig holds the
// line, the link, the image and the outcome. The fixture inherits one rig, while loops and second
// halves of tests build their own so that no state carries over. Expectations must be queued
// before WriteImage runs, in wire order: block writes first, then the read-back.
constexpr const char* kDevice = "/dev/ttyUSB0";
constexpr std::uint8_t kCardA[8] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};

// Uses the production frame builder, so these tests check which block goes out, when and with
// which data, not the frame layout itself.
std::string WriteFrame(const std::uint8_t* image, int block) {
    std::uint8_t frame[kBlockWriteFrameSize];
    BuildBlockWriteFrame(image + kTagBlockSize * block, block, kCardA, frame);
    return Hex(frame, sizeof frame);
}

// An image to write to card A over an open line; the fixture holds one, a
// case of a table makes its own.
struct TranscriptRig : test::OpenLine {
    TranscriptRig() : OpenLine(kDevice) {
        // Since 7 is odd, the 256 values are all different: 3, 10, 17 and on to 255 at i = 36,
        // then 6 at i = 37. A block taken from the wrong offset therefore gives another frame and
        // fails the transcript.
        for (int i = 0; i < kTagImageSize; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        // No card poll is scripted, so the ID that the frames must carry has to be in the outcome
        // before WriteImage is called.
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

WriteOptions Verifying() {
    WriteOptions options;
    options.verify = true;
    return options;
}

TEST_F(Transcript, VerifyReadsTheCardBackAndNamesTheFirstBlockThatDiffers) {
    // Blocks are four bytes long, so byte 28 is the first of block 7 (28 / 4) and byte 255 the
    // last of block 63. The two cases pin both edges of the division.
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
        // Flipping all bits changes the byte whatever its value, so the case can't turn equal by
        // chance.
        if (c.flippedByte >= 0) card[c.flippedByte] ^= 0xFF;
        rig.ExpectBlockWrites();
        // All reads are scripted even when block 7, which lies in the second read, differs: the
        // comparison doesn't cut the read-back short.
        for (int read = 0; read < kDumpReads; ++read) rig.ExpectRead(read, card);

        ScriptedOperator& caseOp = rig.op;
        WriteOutcome& out = rig.outcome;
        WriteImage(caseOp, rig.link, rig.image, Verifying(), out);
        ShowWriteProblem(caseOp, out);

        EXPECT_TRUE(rig.line.TranscriptDone());
        EXPECT_EQ(out.result, c.result);
        EXPECT_EQ(out.failedBlock, c.failedBlock);
        EXPECT_EQ(out.verified, c.result == WriteOutcome::Result::Written);
        // A block the card refuses also gives Failed with a block number; this flag is what tells
        // the two apart.
        EXPECT_EQ(out.differs, c.flippedByte >= 0);
        if (c.messageStart) {
            ASSERT_EQ(caseOp.messages.size(), 1u);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(caseOp.messages[0].text.rfind(c.messageStart, 0), 0u) << caseOp.messages[0].text;
        } else {
            EXPECT_TRUE(caseOp.messages.empty());
        }
        // The verify's 16 reads follow the 64 writes' progress.
        ASSERT_EQ(caseOp.progress.size(), 65u + 17u);
        // The totals 65 and 17 are each one more than the 64 writes and the 16 reads.
        EXPECT_EQ(caseOp.progress.back().kind, ProgressKind::Dump);
    }
}

TEST_F(Transcript, AReadBackThatFailsThreeTimesIsNotVerifiedNeverWritten) {
    ExpectBlockWrites();
    // Reads 0 to 4 succeed; read 5 then meets silence, a refusal and silence again. Both kinds of
    // failure count towards the same limit of three.
    for (int read = 0; read < 5; ++read) ExpectRead(read, image);
    line.Expect(test::ReadRequestHex(5, kCardA))
        .Silence()
        .Expect(test::ReadRequestHex(5, kCardA))
        .Reply(test::Frame(0x31, ""))
        .Expect(test::ReadRequestHex(5, kCardA))
        .Silence();

    WriteImage(op, link, image, Verifying(), outcome);
    ShowWriteProblem(op, outcome);

    EXPECT_TRUE(line.TranscriptDone());
    // All 64 writes were acknowledged, so the result is neither Failed nor Written: what the card
    // holds is simply unknown.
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

TEST_F(Transcript, AStopRequestBetweenBlocksLeavesAPartialWriteAndTheReadBackIsHeardBetweenReads) {
    // Only blocks 0 to 2 are scripted. The stop is asked for between blocks, not ahead of block 0,
    // so the third question comes just before block 3, which becomes failedBlock.
    for (int block = 0; block < 3; ++block) line.Expect(WriteFrame(image, block)).Reply(Ack(""));
    int asked = 0;
    WriteOptions options = Verifying();
    options.stopNow = [&asked] { return ++asked == 3; };
    WriteImage(op, link, image, options, outcome);
    EXPECT_TRUE(line.TranscriptDone());
    EXPECT_EQ(outcome.result, WriteOutcome::Result::Failed);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(outcome.failedBlock, 3);
    EXPECT_EQ(WriteProblemText(outcome), "");  // a stop is no card fault

    // The read-back is asked between its reads, never stopped by them.
    TranscriptRig rig;
    rig.ExpectBlockWrites();
    for (int read = 0; read < kDumpReads; ++read) rig.ExpectRead(read, rig.image);
    int between = 0;
    options.stopNow = {};
    options.betweenReads = [&between] { ++between; };
    WriteImage(rig.op, rig.link, rig.image, options, rig.outcome);
    EXPECT_TRUE(rig.outcome.verified);
    // Sixteen reads have fifteen gaps; the callback runs neither before the first read nor after
    // the last.
    EXPECT_EQ(between, kDumpReads - 1);
}

}  // namespace
}  // namespace ictag
