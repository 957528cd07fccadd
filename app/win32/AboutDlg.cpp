#include "app/win32/AboutDlg.h"

#include <algorithm>

#include "app/win32/DialogTemplate.h"

namespace ictag {
namespace {

constexpr int kAboutGapDu = 4;  // between the text lines and the OK button

// A text line that the font at hand makes too long grows to the right, up to
// the OK button, and then wraps onto a second line below it.
void FitLine(HWND about, HWND line, HWND ok) {
    const std::wstring text = WindowText(line);
    RECT place{}, button{};
    GetWindowRect(line, &place);
    MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&place), 2);
    GetWindowRect(ok, &button);
    MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&button), 2);
    HDC dc = GetDC(line);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(line, WM_GETFONT, 0, 0)));
    SIZE need{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &need);
    SelectObject(dc, old);
    ReleaseDC(line, dc);
    const int width = place.right - place.left;
    if (need.cx <= width) return;
    const int room = std::max(width, static_cast<int>(button.left - DuToPixelsX(about, kAboutGapDu) - place.left));
    const int lines = need.cx <= room ? 1 : 2;
    SetWindowPos(line, nullptr, 0, 0, room, (place.bottom - place.top) * lines,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            // The template's order: icon, first line, second line, OK.
            HWND icon = GetWindow(hwnd, GW_CHILD);
            HWND first = icon ? GetWindow(icon, GW_HWNDNEXT) : nullptr;
            HWND second = first ? GetWindow(first, GW_HWNDNEXT) : nullptr;
            HWND ok = GetDlgItem(hwnd, IDOK);
            if (second && ok) {
                FitLine(hwnd, first, ok);
                FitLine(hwnd, second, ok);
            }
            CentreOnOwner(hwnd, true);  // over the middle of the main dialog
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(hwnd, LOWORD(wParam));
                return TRUE;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

void CAboutDlg::DoModal(HWND owner) {
    const DialogTemplate about = AboutBoxTemplate();
    DialogBoxIndirectParamW(instance_, about.Get(), owner, AboutProc, 0);
}

}  // namespace ictag
