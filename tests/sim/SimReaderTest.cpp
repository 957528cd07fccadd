// The simulated reader's protocol side, in-process: through the real
// exchange and discovery code over the scripted line.
#include "sim/SimReader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ControlIds.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderDiscovery.h"
#include "support/ScriptedOperator.h"
#include "support/SimOnFakeLine.h"

namespace ictag {
namespace {

using test::Ack;
using test::Bytes;
using test::Hex;

// Connects a simulated reader to the line and drives it through ReaderLink, so requests and
// replies take the same path as in the program; the fault tests outside the fixture call Handle
// directly. A command's result is checked together with the reader's memory, since an
// acknowledgement alone does not show what was stored. The stack tests depend on order: writing
// the last block or failing one takes the card off, two polls then find nothing, and the next poll
// finds the following card.
class SimulatedReader : public ::testing::Test {
protected:
    SimulatedReader() {
        test::PlugIn(line, reader);
        line.Open("/dev/ttyUSB0");
    }
    int WriteBlock(int block, const char* dataHex, const std::uint8_t* id = nullptr) {
        const auto data = Bytes(dataHex);
        // The result is 1 when the block is acknowledged and 0 when it is refused.
        return link.WriteBlock(data.data(), block, id ? id : reader.Config().cardId);
    }
    int Poll() { return link.ExchangeFrame(ReroPollRequest, reply); }

    test::VirtualClock clock;
    // The order of the members matters: the line is built on the clock and the link on the line.
    test::FakeLine line{clock};
    sim::SimReader reader;
    ReaderLink link{line};
    std::uint8_t reply[kReplyCapacity] = {};
};

TEST_F(SimulatedReader, AnswersTheHandshakeWithItsCustomerId) {
    // Set before the discovery runs, as the handshake reads the ID from the reader and puts it
    // into the operator's fields.
    reader.Config().customerId[0] = 0x0A;
    reader.Config().customerId[1] = 0x1B;
    ReaderState state;
    ScriptedOperator op;
    ReaderDiscovery discovery(link, state, op, clock, {"/dev/ttyUSB0"});
    ASSERT_TRUE(discovery.ConnectReader());
    EXPECT_EQ(op.texts[IDC_CUSTOMER_ID], "0A1B");
    EXPECT_EQ(op.texts[IDC_DUMP_TEXT], "OSTLVer=0100, OSTLDate=240401, OSTLCID=0A1B");
    EXPECT_EQ(line.Requests().size(), 4u);
}

TEST_F(SimulatedReader, PollGivesTheCardIdOrARefusalWithoutACard) {
    ASSERT_EQ(Poll(), 10);
    EXPECT_EQ(Hex(reply + 6, 8), "01 23 45 67 89 AB CD EF");
    reader.Config().cardPresent = false;
    EXPECT_EQ(Poll(), -1);
    // The exchange reports -1, but the frame it received is still left in the buffer.
    EXPECT_EQ(Hex(reply, 7), Hex(sim::kRefusalFrame, 7));
}

TEST_F(SimulatedReader, BlocksWrittenAreReadBack) {
    // The data contain 0D, 02 and 03, the values that also frame a message (CR, STX and ETX). They
    // have to pass as data, which works if a frame is cut by its length byte.
    ASSERT_EQ(WriteBlock(9, "0D 0A 11 13"), 1);
    ASSERT_EQ(WriteBlock(10, "00 FF 02 03"), 1);
    EXPECT_EQ(Hex(reader.memory + 36, 8), "0D 0A 11 13 00 FF 02 03");
    ASSERT_EQ(link.ReadBlocks(reply, 8, 4, reader.Config().cardId), 1);
    // The length counts the byte at reply[4] and the 16 data bytes after it, which is why the data
    // are read from offset 5. Blocks 8 and 11 were not written and come back as zeros.
    EXPECT_EQ(reply[3], 17);
    EXPECT_EQ(Hex(reply + 5, 16), "00 00 00 00 0D 0A 11 13 00 FF 02 03 00 00 00 00");
}

TEST_F(SimulatedReader, RefusesAnotherCardsIdAndBlocksBeyondTheCard) {
    const std::uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(WriteBlock(0, "11 22 33 44", other), 0);
    EXPECT_EQ(link.ReadBlocks(reply, 0, 4, other), 0);
    // The card has blocks 0 to 63, so 64 is the first one beyond it. The read below starts inside
    // at 62, but its four blocks reach to 65, and it is refused as a whole.
    EXPECT_EQ(WriteBlock(64, "11 22 33 44"), 0);
    EXPECT_EQ(link.ReadBlocks(reply, 62, 4, reader.Config().cardId), 0);
    for (std::uint8_t b : reader.memory) ASSERT_EQ(b, 0);
}

TEST_F(SimulatedReader, AWriteThatCannotBeStoredIsRefusedAndUndone) {
    // Returning false says that the new contents could not be kept. The reader then has to put
    // back the old bytes, so its memory and the refusal agree.
    reader.onWrite = [](const std::uint8_t*) { return false; };
    EXPECT_EQ(WriteBlock(3, "11 22 33 44"), 0);
    EXPECT_EQ(Hex(reader.memory + 12, 4), "00 00 00 00");
}

TEST(SimReaderFaults, EachFaultTouchesOnlyItsBlock) {
    struct Case {
        sim::FaultKind kind;
        sim::SimReply::Kind atBlock;  // what a command on block 10 gets
        bool refused;                 // a refusal frame rather than nothing
    } cases[] = {
        {sim::FaultKind::RefuseAtBlock, sim::SimReply::Kind::Send, true},
        {sim::FaultKind::SilentAtBlock, sim::SimReply::Kind::Silent, false},
        {sim::FaultKind::HangUpAtBlock, sim::SimReply::Kind::HangUp, false},
    };
    const std::uint8_t data[4] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        // A new reader for each kind, so the faults do not add up and the memory starts from zero.
        sim::SimReader reader;
        reader.AddFault({c.kind, 10});
        std::uint8_t frame[kBlockWriteFrameSize];
        BuildBlockWriteFrame(data, 9, reader.Config().cardId, frame);
        EXPECT_EQ(reader.Handle(frame, sizeof frame).Bytes(), Bytes(Ack(""))) << static_cast<int>(c.kind);
        BuildBlockWriteFrame(data, 10, reader.Config().cardId, frame);
        const sim::SimReply r = reader.Handle(frame, sizeof frame);
        EXPECT_EQ(r.kind, c.atBlock);
        // Both directions are checked: the first kind must answer with the refusal frame, the
        // other two must not.
        EXPECT_EQ(r.Bytes() == Bytes(Hex(sim::kRefusalFrame, 7)), c.refused);
        EXPECT_EQ(reader.memory[40], 0);  // block 10 untouched
        std::uint8_t read[kBlockReadFrameSize];
        BuildBlockReadFrame(8, 4, reader.Config().cardId, read);  // holds block 10
        const sim::SimReply readReply = reader.Handle(read, sizeof read);
        // The fault also meets a read that merely includes block 10. The kind is tested first
        // because a reply that is not sent may have no third byte to look at.
        EXPECT_FALSE(readReply.kind == sim::SimReply::Kind::Send && readReply.Bytes()[2] == 0x30);
    }
}

TEST(SimReaderFaults, TheWorkingTimeDelaysEveryAnswerAndASlowBlockItsOwn) {
    sim::SimReader reader;
    reader.Config().replyDelayMs = 30;
    reader.AddFault({sim::FaultKind::DelayAtBlock, 10, 250});
    reader.AddFault({sim::FaultKind::SplitAtBlock, 20, 150});
    const std::uint8_t data[4] = {};
    // Writes a block and returns the delay of each chunk of the answer, so a split reply gives two
    // numbers.
    auto delays = [&](int block) {
        std::uint8_t frame[kBlockWriteFrameSize];
        BuildBlockWriteFrame(data, block, reader.Config().cardId, frame);
        std::vector<unsigned> ms;
        for (const auto& chunk : reader.Handle(frame, sizeof frame).chunks) ms.push_back(chunk.delayMs);
        return ms;
    };
    EXPECT_EQ(reader.Handle(ReroPollRequest, sizeof ReroPollRequest).chunks.front().delayMs, 30u);
    EXPECT_EQ(delays(9), std::vector<unsigned>{30});
    // The block's own delay takes the place of the general 30 ms; the two are not added up to 280.
    EXPECT_EQ(delays(10), std::vector<unsigned>{250});
    EXPECT_EQ(delays(20), (std::vector<unsigned>{30, 150}));  // the pause inside the reply stays its own
}

TEST(SimReaderFaults, AfterAHangUpAndWhenNeverAnsweringNothingComesBack) {
    sim::SimReader hungUp;
    hungUp.AddFault({sim::FaultKind::HangUpAtBlock, 0});
    const std::uint8_t data[4] = {};
    std::uint8_t frame[kBlockWriteFrameSize];
    BuildBlockWriteFrame(data, 0, hungUp.Config().cardId, frame);
    EXPECT_EQ(hungUp.Handle(frame, sizeof frame).kind, sim::SimReply::Kind::HangUp);
    EXPECT_TRUE(hungUp.HungUp());
    // The poll names no block and would be answered otherwise: after the hang-up the reader is
    // silent to everything on the line.
    EXPECT_EQ(hungUp.Handle(ReroPollRequest, sizeof ReroPollRequest).kind, sim::SimReply::Kind::Silent);

    sim::SimReader mute;
    mute.AddFault({sim::FaultKind::NeverAnswer});
    EXPECT_EQ(mute.Handle(DeviceInfoRequest, sizeof DeviceInfoRequest).kind, sim::SimReply::Kind::Silent);
}

// A damaged request is dropped before anything acts on it: no answer, no
// write, and a fault waiting for that block stays for the next whole request.
TEST(SimReaderFaults, ADamagedRequestGetsNoAnswerAndSpendsNoFault) {
    const std::uint8_t data[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        // The byte is combined with xorBy, so a value of 0 leaves the frame whole; the last two
        // cases damage it by its size alone.
        std::size_t at;  // the byte changed (of the block 5 write)
        std::uint8_t xorBy;
        int sizeChange;  // bytes given beyond (or short of) the frame
    } cases[] = {
        {"no STX", 0, 0x01, 0},
        {"second byte not 00", 1, 0x01, 0},
        {"length byte too large", 3, 0x01, 0},
        {"length byte too small", 3, 0x10, 0},
        {"no ETX", kBlockWriteFrameSize - 3, 0x01, 0},
        {"bad checksum", kBlockWriteFrameSize - 2, 0x01, 0},
        {"no CR", kBlockWriteFrameSize - 1, 0x01, 0},
        {"one byte short", 0, 0, -1},
        {"shorter than a frame's overhead", 0, 0, 6 - kBlockWriteFrameSize},
    };
    for (const Case& c : cases) {
        sim::SimReader reader;
        // A flood of 20 bytes is easy to tell from an acknowledgement of 7, so the later answer
        // shows whether the fault is still there.
        reader.AddFault({sim::FaultKind::FloodAtBlock, 5, 20});
        std::uint8_t frame[kBlockWriteFrameSize + 8] = {};
        BuildBlockWriteFrame(data, 5, reader.Config().cardId, frame);
        frame[c.at] ^= c.xorBy;
        const auto size = static_cast<std::size_t>(kBlockWriteFrameSize + c.sizeChange);
        EXPECT_EQ(reader.Handle(frame, size).kind, sim::SimReply::Kind::Silent) << c.what;
        // Block 5 begins at byte 20, and its first data byte would be 1 if the write had been
        // carried out.
        EXPECT_EQ(reader.memory[20], 0) << c.what;
        // Building the frame again removes the damage, so this request differs from the first in
        // nothing but being whole.
        BuildBlockWriteFrame(data, 5, reader.Config().cardId, frame);
        EXPECT_EQ(reader.Handle(frame, kBlockWriteFrameSize).Bytes().size(), 20u) << c.what << ": the flood";
    }
}

TEST(SimFrameCollector, DropsStrayBytesAndCutsAtTheLengthByte) {
    sim::FrameCollector collector;
    std::vector<std::size_t> frames;
    // Two stray bytes, then a poll of 9 bytes and an acknowledgement of 7 are fed in one at a
    // time, as a serial line delivers them.
    for (std::uint8_t b : Bytes("0D 0A " + Hex(ReroPollRequest, 9) + Hex(EmptyAckFrame, 7))) {
        // Add returns true with the byte that completes a frame, so the size is taken at that
        // moment. The next frame then replaces the one held, and after the loop the collector has
        // the acknowledgement.
        if (collector.Add(b)) frames.push_back(collector.Size());
    }
    EXPECT_EQ(frames, (std::vector<std::size_t>{9, 7}));
    EXPECT_EQ(Hex(collector.Frame(), 7), Hex(EmptyAckFrame, 7));
}

}  // namespace
}  // namespace ictag

namespace ictag {
namespace {

// The last byte of the ID in the poll's reply, or "none".
std::string PolledCard(ReaderLink& link, std::uint8_t* reply) {
    // A result of 10 means that a card has answered. The ID begins at offset 6 of the reply, so
    // its eighth byte is at 13.
    return link.ExchangeFrame(ReroPollRequest, reply) == 10 ? Hex(reply + 13, 1) : "none";
}

TEST_F(SimulatedReader, AStackLaysTheNextCardTwoEmptyPollsAfterTheLastBlockOrAFailedBlock) {
    // Every ID repeats one byte, so the first byte recorded when a card is laid and the last byte
    // taken from a poll name the card alike.
    const sim::CardId a{1, 1, 1, 1, 1, 1, 1, 1}, b{2, 2, 2, 2, 2, 2, 2, 2}, c{3, 3, 3, 3, 3, 3, 3, 3};
    std::vector<std::string> laid;
    reader.onCardLaid = [&laid](const sim::CardId& id) { laid.push_back(Hex(id.data(), 1)); };
    reader.AddFault({sim::FaultKind::RefuseAtBlock, 7});
    reader.LimitFaultsToCard(b);
    reader.PlayStack({a, b, c});

    std::vector<std::string> seen;
    seen.push_back(PolledCard(link, reply));
    EXPECT_EQ(WriteBlock(7, "11 22 33 44"), 1);  // the fault is card b's
    // Block 63 is the card's last, and writing it marks the card as done, even though most of the
    // other blocks were not written.
    EXPECT_EQ(WriteBlock(63, "11 22 33 44"), 1);
    std::uint8_t read[kReplyCapacity];
    EXPECT_EQ(link.ReadBlocks(read, 60, 4, a.data()), 1);  // a verify's reads are still served
    // The done card is gone from the first of these polls on: two find nothing and the third finds
    // card b.
    for (int i = 0; i < 3; ++i) seen.push_back(PolledCard(link, reply));
    // No ID is given, so the frame names the card now on the reader, which is b.
    EXPECT_EQ(WriteBlock(7, "11 22 33 44"), 0);  // b refuses block 7, and is taken off
    for (int i = 0; i < 3; ++i) seen.push_back(PolledCard(link, reply));
    EXPECT_EQ(WriteBlock(63, "11 22 33 44"), 1);
    // One poll more than between two cards, to show that the stack is used up and that b, whose
    // fault is not limited to once, does not return.
    for (int i = 0; i < 4; ++i) seen.push_back(PolledCard(link, reply));

    EXPECT_EQ(seen, (std::vector<std::string>{"01", "none", "none", "02", "none", "none", "03", "none", "none", "none",
                                              "none"}));
    EXPECT_EQ(laid, (std::vector<std::string>{"01", "02", "03"}));
}

// With faults that act once, a card whose write failed comes back after the
// two empty polls and then takes every block; the faults may name several
// cards.
TEST_F(SimulatedReader, ACardThatFailsOnceIsLaidAgainAndThenWrittenWhole) {
    const std::vector<sim::CardId> cards = sim::SimReader::NumberedCards(3);
    ASSERT_EQ(Hex(cards[2].data(), 8), "00 00 00 00 00 00 00 03");
    std::vector<std::string> laid;
    reader.onCardLaid = [&laid](const sim::CardId& id) { laid.push_back(Hex(id.data() + 7, 1)); };
    reader.AddFault({sim::FaultKind::RefuseAtBlock, 7});
    reader.AddFault({sim::FaultKind::CorruptBlock, 9});
    // The two calls add up: both faults hold for cards 2 and 3, and card 1 has none.
    reader.LimitFaultsToCard(cards[1]);
    reader.LimitFaultsToCard(cards[2]);
    reader.FaultOnce();
    reader.PlayStack(cards);

    std::vector<std::string> seen;
    // Polls for a card and writes it from block 0 up to the given block, and notes what happened.
    // It leaves at the first refusal, as the card is taken off then.
    auto writeCard = [&](int lastBlock) {
        seen.push_back(PolledCard(link, reply));
        for (int block = 0; block <= lastBlock; ++block) {
            if (WriteBlock(block, "11 22 33 44") == 0) {
                seen.push_back("refused " + std::to_string(block));
                return;
            }
        }
        // Byte 36 is the first of block 9, which the corrupting fault would have stored as EE.
        // Cards 2 and 3 come out whole on their second turn although block 9 was not reached on
        // the first: one refusal spends all of a card's faults.
        seen.push_back(reader.memory[36] == 0x11 ? "whole" : "block 9 stored wrong");
    };
    writeCard(63);  // 01: no fault of its own
    seen.push_back(PolledCard(link, reply));
    seen.push_back(PolledCard(link, reply));
    // Four turns for two cards: 02 refused, 02 whole, 03 refused, 03 whole. Each ends with the two
    // polls that find no card.
    for (int attempt = 0; attempt < 4; ++attempt) {
        writeCard(63);  // 02 and 03 refuse block 7 once; then no fault acts on them
        seen.push_back(PolledCard(link, reply));
        seen.push_back(PolledCard(link, reply));
    }
    seen.push_back(PolledCard(link, reply));  // the stack is done
    EXPECT_EQ(seen, (std::vector<std::string>{"01",   "whole", "none",  "none",  "02",   "refused 7", "none",
                                              "none", "02",    "whole", "none",  "none", "03",        "refused 7",
                                              "none", "none",  "03",    "whole", "none", "none",      "none"}));
    // The callback runs again for a card that comes back, so 02 and 03 appear twice.
    EXPECT_EQ(laid, (std::vector<std::string>{"01", "02", "02", "03", "03"}));
}

// The corrupt block spends the card's fault as a refusal does: laid again,
// the card is then stored right.
TEST_F(SimulatedReader, ACardThatReadsBackWrongOnceIsLaidAgain) {
    const std::vector<sim::CardId> cards = sim::SimReader::NumberedCards(2);
    // The fault is limited to no card, so card 2 has it as well, and acting once is counted per
    // card: the third turn is card 2's first and is stored wrong again.
    reader.AddFault({sim::FaultKind::CorruptBlock, 9});
    reader.FaultOnce();
    reader.PlayStack(cards);
    std::vector<std::string> seen;
    for (int attempt = 0; attempt < 3; ++attempt) {
        seen.push_back(PolledCard(link, reply));
        // All blocks are acknowledged even on the turn that stores block 9 wrong; the error can be
        // seen in the memory alone.
        for (int block = 0; block < kTagBlockCount; ++block) ASSERT_EQ(WriteBlock(block, "11 22 33 44"), 1);
        seen.push_back(reader.memory[36] == 0x11 ? "right" : "wrong");
        seen.push_back(PolledCard(link, reply));
        seen.push_back(PolledCard(link, reply));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"01", "wrong", "none", "none", "01", "right", "none", "none", "02",
                                              "wrong", "none", "none"}));
}

TEST_F(SimulatedReader, ACardLeftAloneIsTakenOffAfterItsIdlePolls) {
    const std::vector<sim::CardId> cards = sim::SimReader::NumberedCards(2);
    // Three polls in a row with no block command in between are enough for the card to be taken
    // off.
    reader.TakeOffAfterIdlePolls(3);
    reader.PlayStack(cards);
    std::vector<std::string> seen;
    for (int i = 0; i < 2; ++i) seen.push_back(PolledCard(link, reply));
    std::uint8_t read[kReplyCapacity];
    EXPECT_EQ(link.ReadBlocks(read, 0, 4, cards[0].data()), 1);  // a block command: the count starts again
    // The two polls before the read no longer count: card 1 answers three more, two find nothing,
    // and card 2 answers the last two.
    for (int i = 0; i < 7; ++i) seen.push_back(PolledCard(link, reply));
    EXPECT_EQ(seen, (std::vector<std::string>{"01", "01", "01", "01", "01", "none", "none", "02", "02"}));
}

TEST_F(SimulatedReader, ACorruptBlockIsAcknowledgedButStoredWithItsFirstByteInverted) {
    reader.AddFault({sim::FaultKind::CorruptBlock, 2});
    EXPECT_EQ(WriteBlock(2, "11 22 33 44"), 1);
    EXPECT_EQ(WriteBlock(3, "11 22 33 44"), 1);
    // Block 2 begins at byte 8, where 11 has become EE; its other three bytes and the block after
    // it are as written.
    EXPECT_EQ(Hex(reader.memory + 8, 8), "EE 22 33 44 11 22 33 44");
}

}  // namespace
}  // namespace ictag
