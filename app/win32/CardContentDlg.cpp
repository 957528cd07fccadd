#include "app/win32/CardContentDlg.h"

#include "app/common/DialogResources.h"
#include "app/common/DialogTexts.h"
#include "app/win32/DialogTemplate.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

constexpr int kTextId = 100;
constexpr DialogRect kTextPlace{7, 7, kCardContentWidthDu - 14, kCardContentHeightDu - 35};
constexpr DialogRect kCloseButtonPlace{kCardContentWidthDu - 57, kCardContentHeightDu - 21, 50, 14};

}  // namespace

void CCardContentDlg::DoModal(HWND owner) {
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, kCardContentWidthDu, kCardContentHeightDu,
                     kCardContentCaption, kMainFontFace, kMainFontPoints);
    t.AddControl(DialogTemplate::kEdit,
                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                     ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                 0, kTextPlace, kTextId, nullptr);
    t.AddControl(DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kCloseButtonPlace,
                 IDOK, kCloseButtonText);
    DialogBoxIndirectParamW(instance_, t.Get(), owner, Proc, reinterpret_cast<LPARAM>(this));
    if (fixed_) DeleteObject(fixed_);
    fixed_ = nullptr;
}

INT_PTR CALLBACK CCardContentDlg::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* self = reinterpret_cast<CCardContentDlg*>(lParam);
            // The hex lines line up only in a fixed-pitch font.
            LOGFONTW font{};
            GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font), &font);
            font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
            wcscpy_s(font.lfFaceName, L"Courier New");
            self->fixed_ = CreateFontIndirectW(&font);
            HWND text = GetDlgItem(hwnd, kTextId);
            SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(self->fixed_), FALSE);
            SetWindowTextW(text, Utf8ToUtf16(self->text_).c_str());
            CentreOnOwner(hwnd, false);  // over the middle of the main dialog
            SetFocus(GetDlgItem(hwnd, IDOK));
            return FALSE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(hwnd, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace ictag
