// <windows.h> for the dialog's files. The control ids come first: the
// header defines IDOK as a macro, which would rename the constant of the same
// value in platform/ControlIds.h. MessageBox, a macro there too, would rename
// Operator::MessageBox; the dialog calls MessageBoxW by its own name.
#pragma once

#include "platform/ControlIds.h"

#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef MessageBox

#include <algorithm>
#include <string>

namespace ictag {

// A window's text, whole.
inline std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int n = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

// Places a box over the middle of its owner (nothing without one). `clamp`:
// its top left corner stays at or right of and below the screen's origin.
inline void CentreOnOwner(HWND box, bool clamp) {
    HWND owner = GetWindow(box, GW_OWNER);
    if (!owner) return;
    RECT place{}, under{};
    GetWindowRect(box, &place);
    GetWindowRect(owner, &under);
    int x = (under.left + under.right - (place.right - place.left)) / 2;
    int y = (under.top + under.bottom - (place.bottom - place.top)) / 2;
    if (clamp) {
        x = std::max(0, x);
        y = std::max(0, y);
    }
    SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace ictag
