// The clock of the dialog: its waits keep the window painting. While the
// protocol code waits (the handshake's pauses), events other than the
// operator's input are handled; input waits until the command has ended.
// The time is the system clock's.
#pragma once

#include "reader/Clock.h"

namespace ictag {

class PaintingClock final : public Clock {
public:
    void SleepMs(unsigned ms) override;
    std::uint64_t NowMs() override { return system_.NowMs(); }

private:
    SystemClock system_;
};

}  // namespace ictag
