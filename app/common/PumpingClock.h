// The clock of the dialog: while the core waits (the handshake's pauses, a
// card poll's interval), the window goes on painting through its view; the
// operator's input is held back meanwhile (DialogView::HoldInput). The time
// is the system clock's.
#pragma once

#include "app/common/DialogView.h"
#include "reader/Clock.h"

namespace ictag {

class PumpingClock final : public Clock {
public:
    explicit PumpingClock(DialogView& view) : view_(view) {}
    void SleepMs(unsigned ms) override;
    std::uint64_t NowMs() override { return system_.NowMs(); }

private:
    DialogView& view_;
    SystemClock system_;
};

}  // namespace ictag
