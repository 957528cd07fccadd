/*
 * Asks where to go on with a list: at a row, from the start, or not at all. row_ carries the
 * offered row in and the chosen one out: Proc shows it when the box opens and may replace it on
 * OK, and DoModal turns the ID of the button pressed into the answer.
 */
#include "app/win32/ResumeDlg.h"

#include "app/common/DialogResources.h"
#include "app/win32/DialogTemplate.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

constexpr int kWidthDu = 260;
constexpr int kHeightDu = 86;
constexpr int kTextId = 100;
constexpr int kRowId = 101;
constexpr int kFromStartId = 102;
constexpr DialogRect kTextPlace{7, 7, kWidthDu - 14, 30};
constexpr DialogRect kRowLabelPlace{7, 44, 40, 10};
// Starts 1 unit after the label's end at 47. It is 3 units taller, so it sits 2 higher to keep
// both on one line: their middles are at 48.5 and 49.
constexpr DialogRect kRowPlace{48, 42, 40, 13};

}  // namespace

ResumeAnswer CResumeDlg::DoModal(HWND owner) {
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, kWidthDu, kHeightDu, kResumeCaption,
                     kMainFontFace, kMainFontPoints);
    t.AddControl(DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, kTextPlace, kTextId, nullptr);
    t.AddControl(DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, kRowLabelPlace, IDC_STATIC,
                 kResumeStartRowText);
    t.AddControl(DialogTemplate::kEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 0,
                 kRowPlace, kRowId, nullptr);
    t.AddButtonRow(kWidthDu, kHeightDu,
                   {{IDOK, kResumeContinueText}, {kFromStartId, kResumeFromStartText}, {IDCANCEL, kCancelButtonText}});
    const INT_PTR result = DialogBoxIndirectParamW(instance_, t.Get(), owner, Proc, reinterpret_cast<LPARAM>(this));
    if (result == IDOK) return {ResumeAnswer::Choice::Continue, row_};
    if (result == kFromStartId) return {ResumeAnswer::Choice::FromStart, 1};
    // IDCANCEL and a box that could not be made (-1) both end here.
    return {};
}

INT_PTR CALLBACK CResumeDlg::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* self = reinterpret_cast<CResumeDlg*>(lParam);
            SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            SetDlgItemTextW(hwnd, kTextId, Utf8ToUtf16(self->question_).c_str());
            SetDlgItemInt(hwnd, kRowId, static_cast<UINT>(self->row_), FALSE);
            CentreOnOwner(hwnd, false);
            // The edit is the first tab stop, but the focus goes to the continue button, so Enter
            // takes the offered row at once; FALSE below keeps it there.
            SetFocus(GetDlgItem(hwnd, IDOK));
            return FALSE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK) {
                auto* self = reinterpret_cast<CResumeDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
                BOOL ok = FALSE;
                // ok is FALSE for an empty edit or text that is no number, and row_ then keeps the
                // offered row.
                const UINT row = GetDlgItemInt(hwnd, kRowId, &ok, FALSE);
                // A row the list has, else the one offered.
                if (ok && row >= 1 && static_cast<int>(row) <= self->rows_) self->row_ = static_cast<int>(row);
            }
            // kFromStartId leaves row_ alone: DoModal answers that button with row 1.
            if (id == IDOK || id == IDCANCEL || id == kFromStartId) {
                EndDialog(hwnd, id);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace ictag
