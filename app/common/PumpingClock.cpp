/*
 * Waits by pumping the view's events until a deadline on this clock passes.
 */
#include "app/common/PumpingClock.h"

namespace ictag {

void PumpingClock::SleepMs(unsigned ms) {
    const Deadline end(*this, ms);
    for (std::uint64_t left = end.LeftMs(); left > 0; left = end.LeftMs()) {
        view_.PumpEvents(static_cast<unsigned>(left));
    }
}

}  // namespace ictag
