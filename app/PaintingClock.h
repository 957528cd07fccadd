// The clock of the dialog: its waits keep the window painting. While the
// protocol code waits (the handshake's pauses), events other than the
// operator's input are handled; input waits until the command has ended.
#pragma once

#include "reader/Clock.h"

namespace ictag {

class PaintingClock final : public Clock {
public:
    void SleepMs(unsigned ms) override;
    std::uint64_t NowMs() override;
};

}  // namespace ictag
