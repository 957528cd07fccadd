// The reader's frame: STX 00 command L data[L] ETX checksum CR, where the
// checksum is the sum of STX through ETX modulo 256. A frame is L+7 bytes.
#pragma once

#include <cstdint>

namespace ictag {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kAckCommand = 0x30;

// Bytes a frame adds around its data, and the position of its first data byte.
inline constexpr int kFrameOverhead = 7;
inline constexpr int kFrameDataAt = 4;
// A buffer that receives a reply offers this much: up to kMaxReplyBytes
// received bytes, plus the positions validation may look at when the length
// byte is large (the last byte of a frame lies at L+6, at most 261).
inline constexpr int kReplyCapacity = 262;
// The shared reply buffer of the handshake and the card poll.
inline constexpr int kReplyBufferSize = 1024;
// An exchange stores at most this many reply bytes.
inline constexpr int kMaxReplyBytes = 256;

// Sum of the first `count` bytes, modulo 256.
constexpr std::uint8_t FrameChecksum(const std::uint8_t* bytes, int count) {
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

// 1 when the bytes form a valid frame, else 0. Reads positions 0 to L+6 only,
// so the array must hold that many bytes (kReplyCapacity always suffices).
constexpr int IsValidFrame(const std::uint8_t* frame) {
    if (frame[0] != kStx) return 0;
    if (frame[1] != 0x00) return 0;
    const int length = frame[3];
    if (frame[4 + length] != kEtx) return 0;
    if (frame[6 + length] != kCr) return 0;
    return frame[5 + length] == FrameChecksum(frame, 5 + length) ? 1 : 0;
}

// 1 when the frame is valid and its command byte is the acknowledgement.
constexpr int IsAckFrame(const std::uint8_t* frame) {
    return IsValidFrame(frame) == 1 && frame[2] == kAckCommand ? 1 : 0;
}

// L+7 for a valid frame, 0 for an invalid one.
constexpr int FrameLength(const std::uint8_t* frame) {
    return IsValidFrame(frame) == 1 ? frame[3] + kFrameOverhead : 0;
}

// The length of the frame that the first `n` received bytes announce (its
// length byte plus the overhead), or 0 while they do not reach the length
// byte.
constexpr int AnnouncedFrameLength(const std::uint8_t* bytes, int n) { return n >= 4 ? bytes[3] + kFrameOverhead : 0; }

// Whether the first `n` received bytes hold all of the frame they announce.
constexpr bool HoldsAnnouncedFrame(const std::uint8_t* bytes, int n) {
    const int announced = AnnouncedFrameLength(bytes, n);
    return announced != 0 && n >= announced;
}

// Writes ETX, checksum and CR after the `frame[3]` data bytes of a frame whose
// first four bytes and data are in place. Returns the frame's length.
constexpr int SealFrame(std::uint8_t* frame) {
    const int length = frame[3];
    frame[4 + length] = kEtx;
    frame[5 + length] = FrameChecksum(frame, 5 + length);
    frame[6 + length] = kCr;
    return length + kFrameOverhead;
}

}  // namespace ictag
