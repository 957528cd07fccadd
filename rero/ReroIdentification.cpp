#include "rero/ReroIdentification.h"

#include <cstdio>
#include <cstring>

#include "reader/ReaderCommands.h"

namespace ictag {

int ReadReroId(Operator& op, ReaderLink& link, ReaderState& state, std::uint8_t (&reroId)[8]) {
    for (;;) {
        if (link.ExchangeFrame(ReroPollRequest, state.replyBuffer) == 10) {
            std::memcpy(reroId, state.replyBuffer + 6, sizeof reroId);
            return 1;
        }
        if (op.MessageBox(kNoCardMessage, Buttons::RetryCancel) == Answer::Cancel) return 0;
    }
}

std::string FormatReroId(const std::uint8_t (&reroId)[8]) {
    char text[17];
    for (int i = 0; i < 8; ++i) std::snprintf(text + 2 * i, 3, "%02X", reroId[i]);
    return std::string(text, 16);
}

}  // namespace ictag
