/*
 * Sleeps by handing the view the time still left until the deadline, again whenever PumpEvents
 * returns early.
 */
#include "app/common/PumpingClock.h"

namespace ictag {

void PumpingClock::SleepMs(unsigned ms) {
    const std::uint64_t end = NowMs() + ms;
    for (std::uint64_t now = NowMs(); now < end; now = NowMs()) view_.PumpEvents(static_cast<unsigned>(end - now));
}

}  // namespace ictag
