#include <windows.h>

#include "reader/Clock.h"

namespace ictag {

void SystemClock::SleepMs(unsigned ms) { Sleep(ms); }

// The performance counter: monotonic, and finer than the tick count's 10 to
// 16 ms, which matters to the reply gaps measured against 200 ms.
std::uint64_t SystemClock::NowMs() {
    LARGE_INTEGER f;
    LARGE_INTEGER now;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&now);
    const std::uint64_t frequency = static_cast<std::uint64_t>(f.QuadPart);
    const std::uint64_t ticks = static_cast<std::uint64_t>(now.QuadPart);
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

}  // namespace ictag
