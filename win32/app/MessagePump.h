// While a command of the core runs, the dialog keeps painting: these handle
// what is queued for the thread except the operator's input (keys, mouse),
// which waits until the command has ended.
#pragma once

#include <cstdint>

#include "reader/Clock.h"

namespace ictag {

// Handles every pending message that is no input.
void PumpNonInput();

// The clock of the dialog: its waits (the handshake's pauses) pump too.
class PumpingClock final : public Clock {
public:
    void SleepMs(unsigned ms) override;
    std::uint64_t NowMs() override;
};

}  // namespace ictag
