#include "app/PaintingClock.h"

#include <QEventLoop>
#include <QTimer>
#include <chrono>

namespace ictag {

void PaintingClock::SleepMs(unsigned ms) {
    if (ms == 0) return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(ms));
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

std::uint64_t PaintingClock::NowMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace ictag
