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

// The moment that a bounded wait must not pass: `ms` after the deadline was
// made, on `clock`. Every wait with a limit counts down one of these.
class Deadline {
public:
    Deadline(Clock& clock, std::uint64_t ms) : clock_(&clock), end_(clock.NowMs() + ms) {}
    // A wait without a limit: never passed, and PollMs() is -1.
    static Deadline Never(Clock& clock) { return Deadline(clock); }

    // The milliseconds left; 0 once the moment has come.
    std::uint64_t LeftMs() const {
        if (never_) return UINT64_MAX;
        const std::uint64_t now = clock_->NowMs();
        return now >= end_ ? 0 : end_ - now;
    }
    bool Passed() const { return LeftMs() == 0; }
    // What is left as poll() and the like take it: -1 for no limit, else at
    // most INT_MAX.
    int PollMs() const {
        if (never_) return -1;
        const std::uint64_t left = LeftMs();
        return left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(left);
    }

private:
    explicit Deadline(Clock& clock) : clock_(&clock), never_(true) {}

    Clock* clock_;
    std::uint64_t end_ = 0;
    bool never_ = false;
};

}  // namespace ictag
