// The commands the reader understands: the stored request frames, the reply
// patterns they are compared with, and the two builders of block commands.
#pragma once

#include <cstdint>

#include "platform/CardMemory.h"
#include "reader/ReaderFrame.h"

namespace ictag {

// Command bytes (frame position 2).
inline constexpr std::uint8_t kReaderCommand = 0x4F;   // data: sub-command F0..F3, 00
inline constexpr std::uint8_t kClosingCommand = 0x7F;  // data: 01
inline constexpr std::uint8_t kCardCommand = 0x78;     // data: card command code first
// Card command codes (frame position 4 of a 0x78 frame).
inline constexpr std::uint8_t kCardPoll = 0x01;
inline constexpr std::uint8_t kCardWriteBlock = 0xA1;
inline constexpr std::uint8_t kCardReadBlocks = 0x23;

// Handshake, first request; answered by an acknowledgement with 8 data bytes:
// F0, firmware version (2), date (3), customer ID (2).
inline constexpr std::uint8_t DeviceInfoRequest[9] = {0x02, 0x00, 0x4F, 0x02, 0xF0, 0x00, 0x03, 0x46, 0x0D};
// Compared with the first five bytes of the reply to DeviceInfoRequest; the
// last three bytes play no part. Not a whole frame.
inline constexpr std::uint8_t DeviceInfoReplyHead[8] = {0x02, 0x00, 0x30, 0x08, 0xF0, 0x00, 0x00, 0x00};
inline constexpr int kDeviceInfoReplyHeadCompared = 5;
// Handshake, second request, as stored: positions 6 and 7 hold the customer ID
// (placeholders AA 55 here) and position 9 their checksum. The handshake
// rewrites its own copy in ReaderState.
inline constexpr int kCustomerIdRequestSize = 11;
inline constexpr std::uint8_t CustomerIdRequestAsStored[kCustomerIdRequestSize] = {0x02, 0x00, 0x4F, 0x04, 0xF1, 0x00,
                                                                                   0xAA, 0x55, 0x03, 0x48, 0x0D};
// Handshake, third request.
inline constexpr std::uint8_t ReaderF2Request[9] = {0x02, 0x00, 0x4F, 0x02, 0xF2, 0x00, 0x03, 0x48, 0x0D};
// Stored beside the others; nothing sends it.
inline constexpr std::uint8_t ReaderF3Request[9] = {0x02, 0x00, 0x4F, 0x02, 0xF3, 0x00, 0x03, 0x49, 0x0D};
// Handshake, fourth request; its reply must equal EmptyAckFrame.
inline constexpr std::uint8_t Reader7FRequest[8] = {0x02, 0x00, 0x7F, 0x01, 0x01, 0x03, 0x86, 0x0D};
// The bare acknowledgement, a reply pattern.
inline constexpr std::uint8_t EmptyAckFrame[7] = {0x02, 0x00, 0x30, 0x00, 0x03, 0x35, 0x0D};
// Card poll; answered by an acknowledgement with exactly kPollReplyDataLength
// data bytes: 00 01 and the card's ID (frame positions kPollReplyIdAt
// onwards).
inline constexpr std::uint8_t ReroPollRequest[9] = {0x02, 0x00, 0x78, 0x02, 0x01, 0x00, 0x03, 0x80, 0x0D};
inline constexpr int kReroIdSize = 8;
using ReroId = std::uint8_t[kReroIdSize];  // a card's ID
inline constexpr int kPollReplyDataLength = 10;
inline constexpr int kPollReplyIdAt = 6;
static_assert(kPollReplyIdAt + kReroIdSize == kFrameDataAt + kPollReplyDataLength);

static_assert(FrameLength(DeviceInfoRequest) == 9 && FrameLength(CustomerIdRequestAsStored) == 11 &&
              FrameLength(ReaderF2Request) == 9 && FrameLength(ReaderF3Request) == 9 &&
              FrameLength(Reader7FRequest) == 8 && IsAckFrame(EmptyAckFrame) == 1 && FrameLength(ReroPollRequest) == 9);

// The block commands' frame positions. Both have the card command code at
// kFrameDataAt and the (first) block after it, and put kBlockIdMark before the
// card's ID.
inline constexpr std::uint8_t kBlockIdMark = 0x01;
inline constexpr int kBlockAt = kFrameDataAt + 1;
// 02 00 78 10 A1 block 04 data[4] 01 reroId[8] 03 sum 0D. The block number's
// low 8 bits are sent.
inline constexpr int kBlockWriteFrameSize = 23;
inline constexpr int kBlockWriteDataLength = kBlockWriteFrameSize - kFrameOverhead;
inline constexpr int kWriteSizeAt = kBlockAt + 1;  // kTagBlockSize
inline constexpr int kWriteDataAt = kWriteSizeAt + 1;
inline constexpr int kWriteMarkAt = kWriteDataAt + kTagBlockSize;
inline constexpr int kWriteIdAt = kWriteMarkAt + 1;
static_assert(kWriteIdAt + kReroIdSize == kFrameDataAt + kBlockWriteDataLength);
void BuildBlockWriteFrame(const std::uint8_t* data4, int block, const std::uint8_t* reroId8, std::uint8_t* out23);
// 02 00 78 0C 23 first count 01 reroId[8] 03 sum 0D (low 8 bits of first and count).
inline constexpr int kBlockReadFrameSize = 19;
inline constexpr int kBlockReadDataLength = kBlockReadFrameSize - kFrameOverhead;
inline constexpr int kReadCountAt = kBlockAt + 1;
inline constexpr int kReadMarkAt = kReadCountAt + 1;
inline constexpr int kReadIdAt = kReadMarkAt + 1;
static_assert(kReadIdAt + kReroIdSize == kFrameDataAt + kBlockReadDataLength);
void BuildBlockReadFrame(int firstBlock, int count, const std::uint8_t* reroId8, std::uint8_t* out19);

// The data bytes of an acknowledged read of `count` blocks: one byte that is
// no block content, then the bytes of each block from frame position
// kReadReplyBlocksAt.
constexpr int ReadReplyDataLength(int count) { return 1 + kTagBlockSize * count; }
inline constexpr int kReadReplyBlocksAt = kFrameDataAt + 1;

}  // namespace ictag
