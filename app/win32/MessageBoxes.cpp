#include "app/win32/MessageBoxes.h"

#include "app/common/DialogTexts.h"
#include "platform/win32/Utf16.h"

namespace ictag {
namespace {

// The box's buttons are renamed when it is activated, before it is first
// painted; the hook is there for one box only.
HHOOK hook = nullptr;
// The text of the OK button of that box.
const char* okText = kOkButtonText;

LRESULT CALLBACK RenameButtons(int code, WPARAM wParam, LPARAM lParam) {
    const HHOOK self = hook;
    if (code == HCBT_ACTIVATE && self) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        hook = nullptr;
        UnhookWindowsHookEx(self);
        SetDlgItemTextW(box, IDRETRY, Utf8ToUtf16(kRetryButtonText).c_str());
        SetDlgItemTextW(box, IDCANCEL, Utf8ToUtf16(kCancelButtonText).c_str());
        SetDlgItemTextW(box, IDOK, Utf8ToUtf16(okText).c_str());
        okText = kOkButtonText;
        return 0;
    }
    return CallNextHookEx(self, code, wParam, lParam);
}

// A MessageBoxW whose buttons are named in Japanese, its OK button `ok`.
int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT type, const char* ok) {
    okText = ok;
    hook = SetWindowsHookExW(WH_CBT, RenameButtons, nullptr, GetCurrentThreadId());
    const int pressed = MessageBoxW(owner, Utf8ToUtf16(text).c_str(), Utf8ToUtf16(caption).c_str(), type);
    if (hook) {
        UnhookWindowsHookEx(hook);
        hook = nullptr;
    }
    okText = kOkButtonText;
    return pressed;
}

}  // namespace

Answer ShowMessageBox(HWND owner, const std::string& text, Buttons buttons) {
    UINT type = MB_ICONERROR | MB_OK;
    if (buttons == Buttons::OkCancel) type = MB_ICONERROR | MB_OKCANCEL;
    if (buttons == Buttons::RetryCancel) type = MB_ICONERROR | MB_RETRYCANCEL;
    switch (ShowBox(owner, text, kMessageCaption, type, kOkButtonText)) {
        case IDRETRY:
            return Answer::Retry;
        case IDCANCEL:
            return Answer::Cancel;
        default:
            return Answer::Ok;
    }
}

bool AskQuestion(HWND owner, const std::string& question, const std::string& caption) {
    return ShowBox(owner, question, caption, MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2, kOkButtonText) == IDOK;
}

bool AskToStart(HWND owner, const std::string& text, const std::string& caption) {
    return ShowBox(owner, text, caption, MB_ICONQUESTION | MB_OKCANCEL | MB_DEFBUTTON2, kStartWritingButtonText) ==
           IDOK;
}

}  // namespace ictag
