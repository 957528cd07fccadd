// A clock whose time moves only when something waits on it: a wait of 500 ms
// costs no real time.
#pragma once

#include <cstdint>
#include <vector>

#include "reader/Clock.h"

namespace ictag::test {

class VirtualClock final : public Clock {
public:
    void SleepMs(unsigned ms) override {
        sleeps.push_back(ms);
        now_ += ms;
    }
    std::uint64_t NowMs() override { return now_; }
    void Advance(std::uint64_t ms) { now_ += ms; }
    void AdvanceTo(std::uint64_t ms) {
        if (ms > now_) now_ = ms;
    }

    // Every SleepMs, in order.
    std::vector<unsigned> sleeps;

private:
    std::uint64_t now_ = 0;
};

}  // namespace ictag::test
