// Time as the protocol code sees it: waits and a monotonic millisecond count.
// Tests use a virtual clock so that time-outs cost no real time.
#pragma once

#include <cstdint>

namespace ictag {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void SleepMs(unsigned ms) = 0;
    virtual std::uint64_t NowMs() = 0;
};

class SystemClock final : public Clock {
public:
    void SleepMs(unsigned ms) override;
    std::uint64_t NowMs() override;
};

}  // namespace ictag
