// The dump as a transcript of the serial line: what a reader that answers
// short or late makes of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/ControlIds.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "reader/ReaderState.h"
#include "rero/TagReading.h"
#include "support/CardReads.h"
#include "support/FakeLine.h"
#include "support/OpenLine.h"
#include "support/ScriptedOperator.h"
#include "tag/TagDump.h"

namespace ictag {
namespace {

using test::Ack;
using test::FakeLine;
using test::Hex;

// Plays a tag dump against a scripted serial line, where an expected request is paired with a
// reply that may lack its data or come late, and checks what the dump leaves behind. The fixture
// queues the poll's exchange first, so a test adds just the block reads, in the order they will be
// asked, and then calls DumpTag. The outcome is read from the operator's texts and messages and
// from the dump itself.
const std::uint8_t kId[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

class DumpTranscript : public ::testing::Test, protected test::OpenLine {
protected:
    DumpTranscript() {
        // The 256 bytes all differ, so a 16-byte read stored at the wrong place, or a reply taken
        // for another read, shows up in the comparison.
        for (int i = 0; i < kTagImageSize; ++i) memory[i] = static_cast<std::uint8_t>(i);
        line.Expect(Hex(ReroPollRequest, sizeof ReroPollRequest)).Reply(test::PollReplyHex(kId));
    }

    static std::string ReadRequest(int read) { return test::ReadRequestHex(read, kId); }
    std::string ReadReply(int read) const { return test::ReadReplyHex(memory, read); }
    // Reads from..15 answered at once.
    void AnswerReadsFrom(int from) {
        for (int read = from; read < kDumpReads; ++read) line.Expect(ReadRequest(read)).Reply(ReadReply(read));
    }

    std::uint8_t memory[kTagImageSize];
    ReaderState state;
    ScriptedOperator op;
    CardDump dump{};
};

TEST_F(DumpTranscript, AnAcknowledgementWithoutBlockDataIsAFailedRead) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) line.Expect(ReadRequest(0)).Reply(Ack(""));
    // A text set beforehand shows that a failed dump leaves the field as it was.
    op.texts[IDC_DUMP_TEXT] = "before";
    EXPECT_FALSE(DumpTag(op, link, state, dump));
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], "before");
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, kRetryLimitMessage);
}

TEST_F(DumpTranscript, LateRepliesAreNeverTakenForTheNextRead) {
    for (int read = 0; read < 5; ++read) line.Expect(ReadRequest(read)).Reply(ReadReply(read));
    // Read 5 is answered 250 ms, then 300 ms after its request; its third
    // attempt at once.
    line.Expect(ReadRequest(5)).After(250).Reply(ReadReply(5));
    line.Expect(ReadRequest(5)).After(300).Reply(ReadReply(5));
    line.Expect(ReadRequest(5)).Reply(ReadReply(5));
    // A reply to read 5 that is still on its way must not pass for read 6: bytes 80 to 95 would
    // then stand at 96 as well.
    AnswerReadsFrom(6);

    ASSERT_TRUE(DumpTag(op, link, state, dump));
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], FormatTagDump(memory, "\r\n"));
    EXPECT_EQ(Hex(dump.reroId, 8), Hex(kId, 8));
    EXPECT_EQ(Hex(dump.memory, 256), Hex(memory, 256));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(DumpTranscript, AReaderThatIsAlwaysLateEndsInRetryLimitExceed) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
        line.Expect(ReadRequest(0)).After(250).Reply(ReadReply(0));
    EXPECT_FALSE(DumpTag(op, link, state, dump));
    // Running out of attempts ends in one message, not in one for each late reply.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, kRetryLimitMessage);
}

}  // namespace
}  // namespace ictag
