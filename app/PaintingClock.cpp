/*
 * Waits by running a local event loop until a single-shot timer ends it, leaving the operator's
 * input events queued for later.
 */
#include "app/PaintingClock.h"

#include <QEventLoop>
#include <QTimer>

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

}  // namespace ictag
