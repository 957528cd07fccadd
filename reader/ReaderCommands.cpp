#include "reader/ReaderCommands.h"

#include <cstring>

namespace ictag {

void BuildBlockWriteFrame(const std::uint8_t* data4, int block, const std::uint8_t* reroId8, std::uint8_t* out23) {
    out23[0] = kStx;
    out23[1] = 0x00;
    out23[2] = kCardCommand;
    out23[3] = 0x10;
    out23[4] = kCardWriteBlock;
    out23[5] = static_cast<std::uint8_t>(block & 0xFF);
    out23[6] = kTagBlockSize;
    std::memcpy(out23 + 7, data4, kTagBlockSize);
    out23[11] = 0x01;
    std::memcpy(out23 + 12, reroId8, kReroIdSize);
    SealFrame(out23);
}

void BuildBlockReadFrame(int firstBlock, int count, const std::uint8_t* reroId8, std::uint8_t* out19) {
    out19[0] = kStx;
    out19[1] = 0x00;
    out19[2] = kCardCommand;
    out19[3] = 0x0C;
    out19[4] = kCardReadBlocks;
    out19[5] = static_cast<std::uint8_t>(firstBlock & 0xFF);
    out19[6] = static_cast<std::uint8_t>(count & 0xFF);
    out19[7] = 0x01;
    std::memcpy(out19 + 8, reroId8, kReroIdSize);
    SealFrame(out19);
}

}  // namespace ictag
