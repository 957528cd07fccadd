/*
 * Empties the thread's queue of paint, posted and sent messages, and builds on that a sleep that
 * goes on handling them.
 */
#include "win32/app/MessagePump.h"

#include "win32/app/Win32.h"

namespace ictag {

void PumpNonInput() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
        if (msg.message == WM_QUIT) {
            // Taken out here, WM_QUIT would never reach the outer message loop, so it is posted
            // again.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void PumpingClock::SleepMs(unsigned ms) {
    const std::uint64_t end = NowMs() + ms;
    for (std::uint64_t now = NowMs(); now < end; now = NowMs()) {
        // A message ends the wait early: woken 30 ms into 100, the loop waits for the other 70.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now),
                                  QS_PAINT | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_TIMER);
        PumpNonInput();
    }
}

std::uint64_t PumpingClock::NowMs() { return GetTickCount64(); }

}  // namespace ictag
