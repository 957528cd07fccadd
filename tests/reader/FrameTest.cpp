/*
 * Checks the reader's frame format in memory, without opening a port. A frame is 02 00, a code
 * byte, the length byte L, L data bytes, 03, a checksum and 0D, so it takes L + 7 bytes. The first
 * tests run hand-written frames through the checks; the later ones compare stored and built frames
 * with literal hex, then pass complete ones to FrameLength, which gives 0 for a frame it rejects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"
#include "reader/ReaderState.h"
#include "support/Hex.h"

namespace ictag {
namespace {

using test::Bytes;
using test::Hex;

// Frame tests look at up to 262 positions, so test frames sit in a full buffer.
struct Buffer {
    std::uint8_t bytes[kReplyCapacity] = {};
    explicit Buffer(const std::string& hex) {
        const auto b = Bytes(hex);
        // The copy takes its size from the text, so hex may describe at most kReplyCapacity bytes;
        // the rest stays zero.
        std::memcpy(bytes, b.data(), b.size());
    }
};

TEST(ReaderFrame, ChecksumIsTheSumOfStxThroughEtx) {
    const auto frame = Bytes("02 00 4F 02 F0 00 03 46 0D");
    // The seven bytes add up to 0x146, of which only the low byte 0x46 is kept.
    EXPECT_EQ(FrameChecksum(frame.data(), 7), 0x46);
}

TEST(ReaderFrame, ValidityAckAndLength) {
    struct Case {
        const char* hex;
        int valid, ack, length;
    } cases[] = {
        {"02 00 30 00 03 35 0D", 1, 1, 7},        // the bare acknowledgement
        {"02 00 31 00 03 36 0D", 1, 0, 7},        // valid, not an acknowledgement
        {"02 00 30 00 03 36 0D", 0, 0, 0},        // checksum off by one
        {"02 00 30 00 03 35 0A", 0, 0, 0},        // LF in place of CR
        {"03 00 30 00 03 36 0D", 0, 0, 0},        // no STX
        {"02 01 30 00 03 36 0D", 0, 0, 0},        // position 1 not 0
        {"02 00 30 01 03 36 0D", 0, 0, 0},        // ETX not where L puts it
        {"02 00 30 00 03 35 0D FF FF", 1, 1, 7},  // bytes after CR are not looked at
        {"AA 02 00 30 00 03 35 0D", 0, 0, 0},     // a stray byte in front
        {"02 00 4F 02 F0 00 03 46 0D", 1, 0, 9},  // a request
    };
    // The rows with a wrong STX, position 1 or ETX carry a checksum that matches their bytes (02 +
    // 01 + 30 + 03 = 36), so the checksum alone could not reject them.
    for (const Case& c : cases) {
        Buffer b(c.hex);
        EXPECT_EQ(IsValidFrame(b.bytes), c.valid) << c.hex;
        EXPECT_EQ(IsAckFrame(b.bytes), c.ack) << c.hex;
        EXPECT_EQ(FrameLength(b.bytes), c.length) << c.hex;
    }
}

TEST(ReaderFrame, LengthByte255MakesA262ByteFrame) {
    std::uint8_t frame[kReplyCapacity] = {0x02, 0x00, 0x30, 0xFF};
    for (int i = 0; i < 255; ++i) frame[4 + i] = static_cast<std::uint8_t>(i);
    // 4 leading bytes, 255 data bytes and 3 closing bytes make 262, so CR lands at index 261. The
    // data itself contains 02, 03 and 0D, so the end has to come from L, not from a search for ETX
    // or CR.
    EXPECT_EQ(SealFrame(frame), 262);
    EXPECT_EQ(frame[261], 0x0D);
    EXPECT_EQ(FrameLength(frame), 262);
}

TEST(ReaderCommands, StoredFramesByteForByte) {
    struct Case {
        const char* name;
        const std::uint8_t* frame;
        std::size_t size;
        const char* hex;
        bool wholeFrame;
    } cases[] = {
        {"DeviceInfoRequest", DeviceInfoRequest, sizeof DeviceInfoRequest, "02 00 4F 02 F0 00 03 46 0D", true},
        {"DeviceInfoReplyHead", DeviceInfoReplyHead, sizeof DeviceInfoReplyHead, "02 00 30 08 F0 00 00 00", false},
        {"CustomerIdRequest", CustomerIdRequestAsStored, sizeof CustomerIdRequestAsStored,
         "02 00 4F 04 F1 00 AA 55 03 48 0D", true},
        {"ReaderF2Request", ReaderF2Request, sizeof ReaderF2Request, "02 00 4F 02 F2 00 03 48 0D", true},
        {"ReaderF3Request", ReaderF3Request, sizeof ReaderF3Request, "02 00 4F 02 F3 00 03 49 0D", true},
        {"Reader7FRequest", Reader7FRequest, sizeof Reader7FRequest, "02 00 7F 01 01 03 86 0D", true},
        {"EmptyAckFrame", EmptyAckFrame, sizeof EmptyAckFrame, "02 00 30 00 03 35 0D", true},
        {"ReroPollRequest", ReroPollRequest, sizeof ReroPollRequest, "02 00 78 02 01 00 03 80 0D", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(c.frame, c.size), c.hex) << c.name;
        // DeviceInfoReplyHead announces 8 data bytes, a 15-byte frame, but stores only 8 bytes in
        // total; FrameLength would look for the ending beyond the array.
        if (c.wholeFrame) {
            EXPECT_EQ(FrameLength(c.frame), static_cast<int>(c.size)) << c.name;
        }
    }
    ReaderState fresh;
    EXPECT_EQ(Hex(fresh.customerIdRequest, sizeof fresh.customerIdRequest), "02 00 4F 04 F1 00 AA 55 03 48 0D");
    EXPECT_EQ(fresh.handshakeRetry, 0);
    EXPECT_EQ(fresh.customerId.bytes[0] | fresh.customerId.bytes[1], 0);
}

TEST(ReaderCommands, BlockFramesByteForByte) {
    const auto id = Bytes("01 02 03 04 05 06 07 08");
    const auto data = Bytes("11 22 33 44");
    std::uint8_t write[kBlockWriteFrameSize];
    // L is 0x10: A1, 05, 04, four data bytes, 01 and the eight id bytes. The sum through ETX is
    // 0x206, which leaves checksum 06.
    BuildBlockWriteFrame(data.data(), 5, id.data(), write);
    EXPECT_EQ(Hex(write, sizeof write), "02 00 78 10 A1 05 04 11 22 33 44 01 01 02 03 04 05 06 07 08 03 06 0D");
    EXPECT_EQ(FrameLength(write), kBlockWriteFrameSize);

    std::uint8_t read[kBlockReadFrameSize];
    // Without the four data bytes L drops to 0x0C, and the frame to 19 bytes.
    BuildBlockReadFrame(8, 4, id.data(), read);
    EXPECT_EQ(Hex(read, sizeof read), "02 00 78 0C 23 08 04 01 01 02 03 04 05 06 07 08 03 DD 0D");
    EXPECT_EQ(FrameLength(read), kBlockReadFrameSize);

    // Only the low 8 bits of block numbers and counts are sent.
    BuildBlockWriteFrame(data.data(), 0x105, id.data(), write);
    EXPECT_EQ(write[5], 0x05);
    EXPECT_EQ(FrameLength(write), kBlockWriteFrameSize);
    BuildBlockReadFrame(0x13C, 0x104, id.data(), read);
    EXPECT_EQ(read[5], 0x3C);
    EXPECT_EQ(read[6], 0x04);
    EXPECT_EQ(FrameLength(read), kBlockReadFrameSize);
}

}  // namespace
}  // namespace ictag
