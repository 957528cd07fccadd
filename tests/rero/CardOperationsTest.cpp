// The card commands of the main dialog, driven through DiroraCore as the
// dialog drives them, against a scripted line that plays the reader and one
// card. Time is virtual.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "platform/ControlIds.h"
#include "rero/DiroraCore.h"
#include "rero/DiroraState.h"
#include "rero/ReroIdentification.h"
#include "rero/TagReading.h"
#include "support/FakeLine.h"
#include "support/ScriptedOperator.h"
#include "tag/TagDump.h"

namespace ictag {
namespace {

using test::Bytes;
using test::FakeLine;
using test::Hex;
using test::VirtualClock;

constexpr const char* kDevice = "/dev/ttyFAKE0";

std::vector<std::uint8_t> AckWith(const std::vector<std::uint8_t>& data) { return Bytes(test::Ack(Hex(data))); }

// The reader's side: the handshake, the card poll and the block commands on
// a 256-byte card memory, with the faults the tests need.
struct Reader {
    std::uint8_t id[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    bool cardPresent = true;
    std::optional<std::vector<std::uint8_t>> pollData;  // when set, the poll's data bytes
    std::uint8_t memory[kTagImageSize] = {};
    int refuseWriteFrom = -1;    // blocks from this one are refused
    std::set<int> failingReads;  // first blocks whose reads fail...
    int readFailures = 0;        // ...this many times each
    std::map<int, int> readFailed;

    int polls = 0;
    std::vector<int> writtenBlocks;
    std::vector<std::vector<std::uint8_t>> writeIds;
    std::vector<int> readFirstBlocks;

    std::vector<std::uint8_t> Answer(const std::uint8_t* r, std::size_t n) {
        (void)n;
        if (r[2] == 0x4F && r[4] == 0xF0) return AckWith({0xF0, 0x01, 0x02, 0x26, 0x12, 0x22, 0x0A, 0x1B});
        if (r[2] == 0x4F) return AckWith({r[4]});
        if (r[2] == 0x7F) return AckWith({});
        if (r[2] != 0x78) return {};
        switch (r[4]) {
            case 0x01: {
                ++polls;
                if (!cardPresent) return AckWith({0xFF});
                if (pollData) return AckWith(*pollData);
                std::vector<std::uint8_t> d = {0x00, 0x01};
                d.insert(d.end(), id, id + 8);
                return AckWith(d);
            }
            case 0xA1: {
                int block = r[5];
                writtenBlocks.push_back(block);
                writeIds.emplace_back(r + 12, r + 20);
                if (refuseWriteFrom >= 0 && block >= refuseWriteFrom) return Bytes(test::Frame(0x31, "A1"));
                std::memcpy(memory + kTagBlockSize * block, r + 7, kTagBlockSize);
                return AckWith({0xA1});
            }
            case 0x23: {
                int first = r[5];
                readFirstBlocks.push_back(first);
                if (failingReads.count(first) && readFailed[first] < readFailures) {
                    ++readFailed[first];
                    return {};
                }
                std::vector<std::uint8_t> d = {0x00};
                d.insert(d.end(), memory + kTagBlockSize * first, memory + kTagBlockSize * (first + kBlocksPerRead));
                return AckWith(d);
            }
        }
        return {};
    }
};

class CardOperations : public ::testing::Test {
protected:
    CardOperations() : line(clock), core(op, line, clock, {kDevice}) {
        line.AddDevice(kDevice);
        line.SetResponder([this](const std::uint8_t* r, std::size_t n) { return reader.Answer(r, n); });
        core.ResetForm();
        op.texts[IDC_URL] = "http://t.example.jp/D/?CI=[CI]&IDm=[IM][CT]";
        op.texts[IDC_POPUP] = "ポップアップ";
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
        EXPECT_TRUE(core.ConnectReader());
        op.events.clear();
        op.progress.clear();
        line.written.clear();
    }

    // The image of the fixture's form with the reader's customer ID 0A1B, as
    // `ictag image --customer-id 0A1B --url 'http://t.example.jp/D/?CI=[CI]&IDm=[IM][CT]'
    // --popup 'ポップアップ' --yes` prints it: "OS7c", the customer ID, a URL
    // image whose [IM][CT] field (flags C0) lies at record byte 0x2B, the URL
    // record (lengths 4D and 47, URL 0x37 bytes) with [CI] replaced and the
    // field's 20 spaces, the popup ポップアップ and CR LF; then zeros, the
    // checksum CE, the customer ID again and the settings 3C (volume 3, LED 3).
    static std::vector<std::uint8_t> ExpectedImage() {
        return Bytes(
            "4F5337630A1B0000010A1BC000000000"
            "2B4D010247003700687474703A2F2F74"
            "2E6578616D706C652E6A702F442F3F43"
            "493D304131422649446D3D2020202020"
            "20202020202020202020202020202083"
            "7C836283768341836283760D0A000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "00000000000000000000000000000000"
            "0000000000000000CE000A1B00003C00");
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& m : op.messages) texts.push_back(m.text);
        return texts;
    }

    VirtualClock clock;
    ScriptedOperator op;
    FakeLine line;
    Reader reader;
    DiroraCore core;
};

TEST_F(CardOperations, WriteSendsAllBlocksInOrderWithTheImageAndTheCardId) {
    WriteOutcome out = core.OnBnClickedWrite();

    EXPECT_EQ(out.result, WriteOutcome::Result::Written);
    EXPECT_EQ(Hex(out.reroId, 8), "01 23 45 67 89 AB CD EF");
    std::vector<int> order(64);
    for (int i = 0; i < 64; ++i) order[i] = i;
    EXPECT_EQ(reader.writtenBlocks, order);
    for (const auto& id : reader.writeIds) EXPECT_EQ(Hex(id), "01 23 45 67 89 AB CD EF");
    // Block n carried image bytes 4n to 4n+3: the card now holds the image.
    EXPECT_EQ(std::vector<std::uint8_t>(reader.memory, reader.memory + kTagImageSize), ExpectedImage());
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.waitDepth, 0);
    EXPECT_EQ(op.events.front(), "wait:on");
    EXPECT_EQ(op.events.back(), "wait:off");
    ASSERT_EQ(op.progress.size(), 65u);
    EXPECT_EQ(op.progress.back().done, 64);
    EXPECT_EQ(op.progress.back().kind, ProgressKind::Write);
}

TEST_F(CardOperations, WriteStoppedAtBlock10TellsTheOperatorAfterTheCursorIsBack) {
    reader.refuseWriteFrom = 10;
    WriteOutcome out = core.OnBnClickedWrite();

    EXPECT_EQ(out.result, WriteOutcome::Result::Failed);
    EXPECT_EQ(out.failedBlock, 10);
    EXPECT_EQ(reader.writtenBlocks.size(), 11u);  // blocks 0 to 10, block 10 not retried
    std::vector<std::string> tail(op.events.end() - 2, op.events.end());
    EXPECT_EQ(tail[0], "wait:off");
    EXPECT_EQ(tail[1],
              "message:ICカードへの書き込みに失敗しました（ブロック10）。ICカードには書きかけの内容が残っています。"
              "ICカードの位置を確認して、もう一度書き込んでください。");
    EXPECT_EQ(op.messages.at(0).buttons, Buttons::Ok);
    // Blocks 0 to 9 hold the new image, the rest what the card held before.
    std::vector<std::uint8_t> image = ExpectedImage();
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 40, reader.memory));
    EXPECT_TRUE(std::all_of(reader.memory + 40, reader.memory + kTagImageSize, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(CardOperations, CancelAtTheCardPromptSendsOnlyPollsAndKeepsTheForm) {
    reader.cardPresent = false;
    op.Script({Answer::Retry, Answer::Cancel});
    TagForm before = core.Form();

    EXPECT_EQ(core.OnBnClickedWrite().result, WriteOutcome::Result::Cancelled);

    EXPECT_EQ(reader.polls, 2);  // the same poll again after Retry
    EXPECT_EQ(Messages(), (std::vector<std::string>{kNoCardMessage, kNoCardMessage}));
    EXPECT_EQ(op.messages[0].buttons, Buttons::RetryCancel);
    for (const auto& req : line.Requests()) EXPECT_EQ(Hex(req), test::kPollHex);
    EXPECT_EQ(op.waitDepth, 0);
    EXPECT_TRUE(std::find(op.events.begin(), op.events.end(), "wait:on") == op.events.end());
    EXPECT_EQ(std::memcmp(&before, &core.Form(), sizeof before), 0);
}

TEST_F(CardOperations, RefusedFormSendsNoBlock) {
    op.texts[IDC_URL] = "";
    EXPECT_EQ(core.OnBnClickedWrite().result, WriteOutcome::Result::Refused);
    EXPECT_TRUE(reader.writtenBlocks.empty());
    EXPECT_EQ(Messages(), std::vector<std::string>{"空のURL情報やメールToアドレスは設定できません"});
    EXPECT_EQ(op.waitDepth, 0);

    // A declined keyword confirmation refuses the form as well.
    op.messages.clear();
    op.texts[IDC_URL] = "http://t.example.jp/?[CT]";
    op.Script({Answer::Cancel});
    EXPECT_EQ(core.OnBnClickedWrite().result, WriteOutcome::Result::Refused);
    EXPECT_TRUE(reader.writtenBlocks.empty());
    EXPECT_EQ(op.messages.size(), 1u);
}

TEST_F(CardOperations, PollRepliesOtherThanTenDataBytesMeanNoCard) {
    // The first two data bytes of the poll's reply play no part.
    reader.pollData = {0x00, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_TRUE(core.OnBnClickedCheckUid());
    EXPECT_EQ(op.texts[IDC_UID_TEXT], "1122334455667788");

    for (std::vector<std::uint8_t> data : {std::vector<std::uint8_t>(18, 0x11), std::vector<std::uint8_t>{}}) {
        reader.pollData = data;
        op.messages.clear();
        EXPECT_FALSE(core.OnBnClickedCheckUid());
        EXPECT_EQ(Messages(), std::vector<std::string>{kNoCardMessage});
        EXPECT_EQ(op.texts[IDC_UID_TEXT], "");  // Cancel empties the ID text
    }
}

TEST_F(CardOperations, CheckUidShowsTheIdWithoutAWaitCursor) {
    EXPECT_TRUE(core.OnBnClickedCheckUid());
    EXPECT_EQ(op.texts[IDC_UID_TEXT], "0123456789ABCDEF");
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.events, std::vector<std::string>{"text:1010=0123456789ABCDEF"});
}

TEST_F(CardOperations, DumpShowsTheCardMemoryAndSurvivesTwoFailedAttempts) {
    ASSERT_EQ(core.OnBnClickedWrite().result, WriteOutcome::Result::Written);
    op.events.clear();
    reader.failingReads = {0};
    reader.readFailures = 2;  // the first read succeeds at its third attempt

    EXPECT_TRUE(core.OnBnClickedReadTag());

    EXPECT_EQ(reader.readFirstBlocks.size(), 18u);
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], FormatTagDump(reader.memory, "\r\n"));
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT].substr(0, 4), "4F53");  // "OS7c" starts the dump
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(op.events.front(), "wait:on");
    EXPECT_EQ(op.events.back(), "wait:off");
    EXPECT_EQ(op.progress.back().kind, ProgressKind::Dump);
    EXPECT_EQ(op.progress.back().done, 16);
}

TEST_F(CardOperations, DumpGivesUpAfterThreeFailuresOfTheLastRead) {
    op.texts[IDC_DUMP_TEXT] = "before";
    reader.failingReads = {60};
    reader.readFailures = 3;

    EXPECT_FALSE(core.OnBnClickedReadTag());

    EXPECT_EQ(reader.readFirstBlocks.size(), 18u);  // 15 reads, then three attempts at block 60
    EXPECT_EQ(Messages(), std::vector<std::string>{kRetryLimitMessage});
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], "before");
    std::vector<std::string> tail(op.events.end() - 2, op.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{std::string("message:") + kRetryLimitMessage, "wait:off"}));
}

TEST_F(CardOperations, DumpCancelledAtTheCardPromptChangesNothing) {
    reader.cardPresent = false;
    op.texts[IDC_DUMP_TEXT] = "before";
    EXPECT_FALSE(core.OnBnClickedReadTag());
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], "before");
    EXPECT_TRUE(reader.readFirstBlocks.empty());
    EXPECT_EQ(op.waitDepth, 0);
}

TEST_F(CardOperations, AHungUpPortIsFoundAgainAndTheWriteCarriesOn) {
    line.HangUp();  // the reader was unplugged and plugged in again
    const WriteOutcome outcome = core.OnBnClickedWrite();
    EXPECT_EQ(outcome.result, WriteOutcome::Result::Written);
    EXPECT_TRUE(op.messages.empty());  // no card prompt for a port that is gone
    EXPECT_FALSE(core.ReaderLost());
    EXPECT_EQ(reader.writtenBlocks.size(), 64u);
    EXPECT_EQ(op.progress.front().kind, ProgressKind::Scan);  // discovery as at start
}

TEST_F(CardOperations, AReaderThatStaysAwayIsLookedForAgainAtTheNextCommand) {
    line.HangUp();
    line.unplugged = true;
    op.Script({Answer::Cancel});
    EXPECT_EQ(core.OnBnClickedWrite().result, WriteOutcome::Result::Cancelled);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text.rfind(kNoReaderMessage, 0), 0u);
    EXPECT_TRUE(core.ReaderLost());
    EXPECT_FALSE(line.IsOpen());
    EXPECT_TRUE(reader.writtenBlocks.empty());

    line.unplugged = false;
    EXPECT_TRUE(core.OnBnClickedCheckUid());
    EXPECT_EQ(op.texts[IDC_UID_TEXT], "0123456789ABCDEF");
    EXPECT_FALSE(core.ReaderLost());
}

TEST_F(CardOperations, AHangUpMidWriteEndsItAndTheNextCommandRescans) {
    reader.refuseWriteFrom = -1;
    line.SetResponder([this](const std::uint8_t* r, std::size_t n) {
        if (r[2] == kCardCommand && r[kFrameDataAt] == kCardWriteBlock && r[kBlockAt] == 30) line.HangUp();
        return reader.Answer(r, n);
    });
    const WriteOutcome outcome = core.OnBnClickedWrite();
    EXPECT_EQ(outcome.result, WriteOutcome::Result::Failed);
    EXPECT_EQ(outcome.failedBlock, 30);
    EXPECT_TRUE(core.ReaderLost());
    EXPECT_FALSE(line.IsOpen());
    line.SetResponder([this](const std::uint8_t* r, std::size_t n) { return reader.Answer(r, n); });
    EXPECT_EQ(core.OnBnClickedWrite().result, WriteOutcome::Result::Written);
}

// What the command line prints comes back from the core as data: where the
// reader is, the card's ID and the dump's bytes.
TEST_F(CardOperations, TheReaderTheCardIdAndTheDumpComeBackAsData) {
    const FoundReader& found = core.Reader();
    EXPECT_EQ(found.comNumber, 1);
    EXPECT_EQ(found.device, kDevice);
    EXPECT_EQ(Hex(found.customerId.bytes, 2), "0A 1B");
    EXPECT_STREQ(found.deviceLine, "OSTLVer=0102, OSTLDate=261222, OSTLCID=0A1B");

    std::uint8_t reroId[8] = {};
    EXPECT_TRUE(core.OnBnClickedCheckUid(reroId));
    EXPECT_EQ(Hex(reroId, 8), "01 23 45 67 89 AB CD EF");

    for (int i = 0; i < 256; ++i) reader.memory[i] = static_cast<std::uint8_t>(255 - i);
    CardDump dump{};
    EXPECT_TRUE(core.OnBnClickedReadTag(dump));
    EXPECT_EQ(Hex(dump.reroId, 8), "01 23 45 67 89 AB CD EF");
    EXPECT_EQ(Hex(dump.memory, 256), Hex(reader.memory, 256));

    // A dump that gives up leaves the caller's data as it was.
    reader.failingReads = {60};
    reader.readFailures = 3;
    CardDump untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    EXPECT_FALSE(core.OnBnClickedReadTag(untouched));
    EXPECT_TRUE(std::all_of(untouched.memory, untouched.memory + 256, [](std::uint8_t b) { return b == 0x5A; }));
}

}  // namespace
}  // namespace ictag
