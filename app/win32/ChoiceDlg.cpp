/*
 * Asks the operator to pick one entry of a list and hands back its index. DoModal lays the box out
 * in memory and runs it modally, passing itself as the init parameter; Proc keeps that pointer in
 * DWLP_USER, fills the controls and, on OK, writes the selection to chosen_, which DoModal reads
 * once the box has closed.
 */
#include "app/win32/ChoiceDlg.h"

#include "app/common/DialogResources.h"
#include "app/common/DialogTexts.h"
#include "app/win32/DialogTemplate.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

constexpr int kWidthDu = 200;
constexpr int kHeightDu = 70;
constexpr int kTextId = 100;
constexpr int kChoiceId = 101;
constexpr DialogRect kTextPlace{7, 7, kWidthDu - 14, 10};
// The height of a drop-down list is that of its list when open.
constexpr DialogRect kChoicePlace{7, 22, kWidthDu - 14, 100};

}  // namespace

int CChoiceDlg::DoModal(HWND owner) {
    DialogTemplate t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, kWidthDu, kHeightDu, caption_.c_str(),
                     kMainFontFace, kMainFontPoints);
    t.AddControl(DialogTemplate::kStatic, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, kTextPlace, kTextId, nullptr);
    // Without CBS_SORT the entries stay in the order they are added, so a list position is also an
    // index into choices_.
    t.AddControl(DialogTemplate::kComboBox, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0,
                 kChoicePlace, kChoiceId, nullptr);
    t.AddButtonRow(kWidthDu, kHeightDu, {{IDOK, kOkButtonText}, {IDCANCEL, kCancelButtonText}});
    const INT_PTR result = DialogBoxIndirectParamW(instance_, t.Get(), owner, Proc, reinterpret_cast<LPARAM>(this));
    // A box that could not be made gives -1 too, as its result is not IDOK either.
    return result == IDOK ? chosen_ : -1;
}

INT_PTR CALLBACK CChoiceDlg::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* self = reinterpret_cast<CChoiceDlg*>(lParam);
            SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            SetDlgItemTextW(hwnd, kTextId, Utf8ToUtf16(self->question_).c_str());
            const HWND combo = GetDlgItem(hwnd, kChoiceId);
            for (const std::string& choice : self->choices_)
                SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Utf8ToUtf16(choice).c_str()));
            SendMessageW(combo, CB_SETCURSEL, 0, 0);
            CentreOnOwner(hwnd, false);
            SetFocus(combo);
            // FALSE keeps the focus just set; TRUE would let the dialog manager choose it.
            return FALSE;
        }
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id == IDOK) {
                auto* self = reinterpret_cast<CChoiceDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
                // Read here because the combo box is gone by the time DoModal goes on. CB_ERR, no
                // selection, counts as entry 0.
                const LRESULT chosen = SendDlgItemMessageW(hwnd, kChoiceId, CB_GETCURSEL, 0, 0);
                self->chosen_ = chosen == CB_ERR ? 0 : static_cast<int>(chosen);
            }
            if (id == IDOK || id == IDCANCEL) {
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
