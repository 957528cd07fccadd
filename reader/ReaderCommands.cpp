/*
 * Fills the caller's buffers with the two block commands, field by field, and leaves the closing
 * bytes to SealFrame. SealFrame finds the end of the data through the length byte at position 3.
 */
#include "reader/ReaderCommands.h"

#include <cstring>

namespace ictag {

void BuildBlockWriteFrame(const std::uint8_t* data4, int block, const std::uint8_t* reroId8, std::uint8_t* out23) {
    out23[0] = kStx;
    out23[1] = 0x00;
    out23[2] = kCardCommand;
    out23[3] = kBlockWriteDataLength;
    out23[kFrameDataAt] = kCardWriteBlock;
    out23[kBlockAt] = static_cast<std::uint8_t>(block & 0xFF);
    out23[kWriteSizeAt] = kTagBlockSize;
    std::memcpy(out23 + kWriteDataAt, data4, kTagBlockSize);
    out23[kWriteMarkAt] = kBlockIdMark;
    std::memcpy(out23 + kWriteIdAt, reroId8, kReroIdSize);
    // Sealing must come last, since the checksum covers every byte before it. With 16 data bytes,
    // ETX lands at 20, the checksum at 21 and CR at 22.
    SealFrame(out23);
}

void BuildBlockReadFrame(int firstBlock, int count, const std::uint8_t* reroId8, std::uint8_t* out19) {
    out19[0] = kStx;
    out19[1] = 0x00;
    out19[2] = kCardCommand;
    out19[3] = kBlockReadDataLength;
    out19[kFrameDataAt] = kCardReadBlocks;
    out19[kBlockAt] = static_cast<std::uint8_t>(firstBlock & 0xFF);
    out19[kReadCountAt] = static_cast<std::uint8_t>(count & 0xFF);
    out19[kReadMarkAt] = kBlockIdMark;
    std::memcpy(out19 + kReadIdAt, reroId8, kReroIdSize);
    SealFrame(out19);
}

}  // namespace ictag
