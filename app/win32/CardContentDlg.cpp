/*
 * Builds a dialog template in memory, runs it modally and returns the id of the button that closed
 * it. DoModal lays out the controls and passes the object to Proc, which needs it just once, at
 * WM_INITDIALOG, to fill in the text and create the font. The font handle in fixed_ is the state
 * the two share: Proc sets it and DoModal frees it once the box is gone.
 */
#include "app/win32/CardContentDlg.h"

#include "app/common/DialogResources.h"
#include "app/common/DialogTexts.h"
#include "app/win32/DialogTemplate.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

constexpr int kTextId = 100;
// With a 300 x 240 box the text ends at x 293, y 212; the buttons start at y 219, and 7 units
// separate the load button (161 to 236) from the close button (243).
constexpr DialogRect kTextPlace{7, 7, kCardContentWidthDu - 14, kCardContentHeightDu - 35};
constexpr DialogRect kCloseButtonPlace{kCardContentWidthDu - 57, kCardContentHeightDu - 21, 50, 14};
constexpr DialogRect kLoadButtonPlace{kCardContentWidthDu - 139, kCardContentHeightDu - 21, 75, 14};
// A fixed-pitch face with Japanese (Wine's prefix maps it to VL Gothic).
constexpr wchar_t kFixedFace[] = L"MS Gothic";

}  // namespace

int CCardContentDlg::DoModal(HWND owner) {
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, kCardContentWidthDu, kCardContentHeightDu,
                     caption_, kMainFontFace, kMainFontPoints);
    t.AddControl(DialogTemplate::kEdit,
                 WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                     ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                 0, kTextPlace, kTextId, nullptr);
    if (canLoad_) {
        t.AddControl(DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, kLoadButtonPlace,
                     kLoadIntoForm, kLoadIntoFormButtonText);
    }
    t.AddControl(DialogTemplate::kButton, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kCloseButtonPlace,
                 IDOK, kCloseButtonText);
    const INT_PTR result = DialogBoxIndirectParamW(instance_, t.Get(), owner, Proc, reinterpret_cast<LPARAM>(this));
    // WM_SETFONT leaves ownership with the caller, so the font must outlive the edit control;
    // clearing the handle lets DoModal run again.
    if (fixed_) DeleteObject(fixed_);
    fixed_ = nullptr;
    return static_cast<int>(result);
}

INT_PTR CALLBACK CCardContentDlg::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* self = reinterpret_cast<CCardContentDlg*>(lParam);
            // The hex lines line up only in a fixed-pitch font.
            LOGFONTW font{};
            // Starting from the dialog's own font keeps its height; the pitch, character set and
            // face are then replaced.
            GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font), &font);
            font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
            font.lfCharSet = SHIFTJIS_CHARSET;
            wcscpy_s(font.lfFaceName, kFixedFace);
            self->fixed_ = CreateFontIndirectW(&font);
            HWND text = GetDlgItem(hwnd, kTextId);
            SendMessageW(text, WM_SETFONT, reinterpret_cast<WPARAM>(self->fixed_), FALSE);
            SetWindowTextW(text, Utf8ToUtf16(self->text_).c_str());
            CentreOnOwner(hwnd, false);  // over the middle of the main dialog
            SetFocus(GetDlgItem(hwnd, IDOK));
            // FALSE keeps the focus just set; TRUE would let the dialog manager move it to the
            // first tab stop, the text.
            return FALSE;
        }
        case WM_COMMAND:
            // Escape and the title bar's close button arrive here as IDCANCEL.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == kLoadIntoForm) {
                EndDialog(hwnd, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace ictag
