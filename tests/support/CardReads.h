// The card's reads as a transcript wants them: read r asks for blocks
// kBlocksPerRead*r on, and its reply carries their bytes. Header only, for
// the tests that link the card operations (rero).
#pragma once

#include <cstdint>
#include <string>

#include "platform/CardMemory.h"
#include "reader/ReaderCommands.h"
#include "rero/TagReading.h"
#include "support/Hex.h"

namespace ictag::test {

// Read `read` of the card with this 8-byte ID.
inline std::string ReadRequestHex(int read, const std::uint8_t* id) {
    std::uint8_t frame[kBlockReadFrameSize];
    BuildBlockReadFrame(kBlocksPerRead * read, kBlocksPerRead, id, frame);
    return Hex(frame, sizeof frame);
}

// Its reply from a card that holds `memory`.
inline std::string ReadReplyHex(const std::uint8_t* memory, int read) {
    constexpr int kReadBytes = kBlocksPerRead * kTagBlockSize;
    return Ack("00 " + Hex(memory + kReadBytes * read, kReadBytes));
}

}  // namespace ictag::test
