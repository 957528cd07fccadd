/*
 * Shows the about box modally over its owner, from a template held in memory; its procedure ends
 * the box on OK or Cancel and leaves every other command to the default handling.
 */
#include "win32/app/AboutDlg.h"

#include "win32/app/DialogTemplate.h"

namespace ictag {
namespace {

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, LOWORD(wParam));
            return TRUE;
        }
        break;
    default: break;
    }
    return FALSE;
}

}  // namespace

void CAboutDlg::DoModal(HWND owner) {
    const DialogTemplate about = AboutBoxTemplate();
    DialogBoxIndirectParamW(instance_, about.Get(), owner, AboutProc, 0);
}

}  // namespace ictag
