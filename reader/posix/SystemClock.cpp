/*
 * Sleeps and reads monotonic time in milliseconds.
 */
#include <time.h>

#include <cerrno>
#include <chrono>

#include "reader/Clock.h"

namespace ictag {

void SystemClock::SleepMs(unsigned ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A signal leaves the unslept time in left, so the loop sleeps only the remainder.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

std::uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace ictag
