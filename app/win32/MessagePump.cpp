#include "app/win32/MessagePump.h"

#include "app/win32/Win32.h"

namespace ictag {

void DropInput(HWND clickThrough) {
    MSG msg;
    // Escape, Alt+F4 and the close box ask for the close as Escape does: the
    // model stops a run with it, or closes once the command has ended.
    const auto askClose = [](HWND hwnd) {
        if (hwnd) PostMessageW(GetAncestor(hwnd, GA_ROOT), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    };
    while (PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        // With no focus (a disabled button had it), keys come as system keys.
        const bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        if (down && msg.wParam == VK_ESCAPE) askClose(msg.hwnd);
        if (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4) askClose(msg.hwnd);
    }
    // Clicks on the caption: left in the queue they would close the window
    // once the command has ended.
    while (PeekMessageW(&msg, nullptr, WM_NCLBUTTONDOWN, WM_NCLBUTTONDBLCLK, PM_REMOVE)) {
        if (msg.message == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE) askClose(msg.hwnd);
    }
    while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        if (clickThrough && msg.hwnd == clickThrough && msg.message == WM_LBUTTONUP && IsWindowEnabled(clickThrough)) {
            const int id = GetDlgCtrlID(clickThrough);
            PostMessageW(GetParent(clickThrough), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(clickThrough));
        }
    }
}

void PumpNonInput(HWND clickThrough) {
    DropInput(clickThrough);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT | PM_QS_POSTMESSAGE | PM_QS_SENDMESSAGE)) {
        if (msg.message == WM_QUIT) {
            // Posted again so that the outer message loop also sees the quit.
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace ictag
