#include "reader/ReaderLink.h"

#include <cstring>

#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"

namespace ictag {

int ReaderLink::ExchangeFrame(const std::uint8_t* request, std::uint8_t* reply) {
    const int requestLength = FrameLength(request);
    if (requestLength == 0) return -1;
    for (int i = 0; i < requestLength; ++i) {
        if (line_.WriteByte(request[i]) == 0) return -1;
    }

    reply[0] = 0;
    int received = 0;
    std::uint8_t byte = 0;
    while (received < kMaxReplyBytes && line_.ReadByte(byte) == 1) reply[received++] = byte;
    // Whatever an earlier reply left behind must not complete this one.
    std::memset(reply + received, 0, kReplyCapacity - received);

    if (received < kFrameOverhead) return -1;
    if (reply[3] + kFrameOverhead > received) return -1;
    if (IsValidFrame(reply) == 0 || IsAckFrame(reply) == 0) return -1;
    return reply[3];
}

int ReaderLink::WriteBlock(const std::uint8_t* data4, int block, const std::uint8_t* reroId8) {
    std::uint8_t frame[kBlockWriteFrameSize];
    BuildBlockWriteFrame(data4, block, reroId8, frame);
    std::uint8_t reply[kReplyCapacity];
    return ExchangeFrame(frame, reply) != -1 ? 1 : 0;
}

int ReaderLink::ReadBlocks(std::uint8_t* reply, int firstBlock, int count, const std::uint8_t* reroId8) {
    std::uint8_t frame[kBlockReadFrameSize];
    BuildBlockReadFrame(firstBlock, count, reroId8, frame);
    return ExchangeFrame(frame, reply) != -1 ? 1 : 0;
}

}  // namespace ictag
