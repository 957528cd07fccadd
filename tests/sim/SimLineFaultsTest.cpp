// The simulated reader's faults of the line: replies split by a pause,
// floods, trailing bytes, and another card laid down after the poll.
#include <gtest/gtest.h>

#include <cstring>

#include "reader/ReaderCommands.h"
#include "sim/SimReader.h"
#include "support/Hex.h"

namespace ictag {
namespace {

using sim::FaultKind;
using sim::SimReader;
using sim::SimReply;
using test::Ack;
using test::Bytes;

// Hands request frames straight to the simulated reader, with no serial line between, and looks at
// the chunks, delays and bytes it answers with. Each test sets one fault on a new reader and then
// sends block or poll commands around it. The tests cover both the damaged answer and the reader's
// state afterwards: what is in its memory, and whether the fault acts again.
const std::uint8_t kData[4] = {0xDE, 0xAD, 0xBE, 0xEF};

// Without an ID the frame is addressed to the card now on the reader, which changes once a fault
// has swapped the card.
SimReply WriteBlock(SimReader& reader, int block, const std::uint8_t* id = nullptr) {
    std::uint8_t frame[kBlockWriteFrameSize];
    BuildBlockWriteFrame(kData, block, id ? id : reader.Config().cardId, frame);
    return reader.Handle(frame, sizeof frame);
}

TEST(SimLineFaults, ASplitReplyComesInTwoHalvesOnceThenWhole) {
    SimReader reader;
    reader.AddFault({FaultKind::SplitAtBlock, 10, 250});
    EXPECT_EQ(WriteBlock(reader, 9).chunks.size(), 1u);
    const SimReply split = WriteBlock(reader, 10);
    ASSERT_EQ(split.chunks.size(), 2u);
    EXPECT_EQ(split.chunks[0].bytes.size(), 3u);
    EXPECT_EQ(split.chunks[1].delayMs, 250u);
    EXPECT_EQ(split.Bytes(), Bytes(Ack("")));
    // A block has four bytes, so block 10 begins at byte 40.
    EXPECT_EQ(std::memcmp(reader.memory + 40, kData, 4), 0);  // the block was taken
    EXPECT_EQ(WriteBlock(reader, 10).chunks.size(), 1u);
}

TEST(SimLineFaults, AFloodReplacesTheCommandOnce) {
    SimReader reader;
    reader.AddFault({FaultKind::FloodAtBlock, 10, 300});
    std::uint8_t read[kBlockReadFrameSize];
    // Four blocks from 8 are blocks 8 to 11, so a read meets the fault without starting at block
    // 10.
    BuildBlockReadFrame(8, 4, reader.Config().cardId, read);  // holds block 10
    const SimReply flood = reader.Handle(read, sizeof read);
    ASSERT_EQ(flood.Bytes().size(), 300u);
    EXPECT_EQ(test::Hex(flood.Bytes().data(), 5), "02 00 30 FF 00");
    // The flood was spent on the read, so a write to the same block now gets through.
    EXPECT_EQ(WriteBlock(reader, 10).Bytes(), Bytes(Ack("")));
    EXPECT_EQ(std::memcmp(reader.memory + 40, kData, 4), 0);
}

TEST(SimLineFaults, TrailingBytesFollowEveryReply) {
    SimReader reader;
    // This fault is tied to no block, hence the -1; the 3 is the number of bytes added.
    reader.AddFault({FaultKind::TrailingBytes, -1, 3});
    EXPECT_EQ(reader.Handle(Reader7FRequest, sizeof Reader7FRequest).Bytes(), Bytes(Ack("") + " 00 01 02"));
    EXPECT_EQ(WriteBlock(reader, 0).Bytes(), Bytes(Ack("") + " 00 01 02"));
}

TEST(SimLineFaults, AnotherCardAfterThePollRefusesTheFirstCardsBlocks) {
    SimReader reader;
    sim::Fault change{FaultKind::ChangeIdAfterPoll};
    const std::uint8_t other[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
    std::memcpy(change.cardId, other, 8);
    reader.AddFault(change);
    std::uint8_t first[8];
    // A copy is needed because the poll below replaces the ID in the reader's configuration.
    std::memcpy(first, reader.Config().cardId, 8);

    const std::vector<std::uint8_t> poll = reader.Handle(ReroPollRequest, sizeof ReroPollRequest).Bytes();
    EXPECT_EQ(test::Hex(poll.data() + 6, 8), "01 23 45 67 89 AB CD EF");  // answered with the first card
    EXPECT_EQ(WriteBlock(reader, 0, first).Bytes(), Bytes(test::Hex(sim::kRefusalFrame, 7)));
    EXPECT_EQ(WriteBlock(reader, 0, other).Bytes(), Bytes(Ack("")));
    const std::vector<std::uint8_t> again = reader.Handle(ReroPollRequest, sizeof ReroPollRequest).Bytes();
    EXPECT_EQ(test::Hex(again.data() + 6, 8), "FE DC BA 98 76 54 32 10");
}

}  // namespace
}  // namespace ictag
