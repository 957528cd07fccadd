// The box that shows what a card holds: its ID, its decoded fields and the
// hex lines of its 256 bytes, read-only in a fixed-pitch font that holds
// Japanese ("MS Gothic"), with 閉じる and (for a card with a tag image)
// フォームに読み込む.
#pragma once

#include <string>

#include "app/common/DialogTexts.h"
#include "app/win32/Win32.h"

namespace ictag {

// The template's size, in dialog units.
inline constexpr int kCardContentWidthDu = 300;
inline constexpr int kCardContentHeightDu = 240;

class CCardContentDlg {
public:
    // DoModal's result when フォームに読み込む was pressed.
    static constexpr int kLoadIntoForm = 101;
    // `text`: UTF-8, lines ended by "\r\n".
    // `caption`: the box's title (the card history shows in the same box).
    CCardContentDlg(HINSTANCE instance, std::string text, bool canLoad, const char* caption = kCardContentCaption)
        : instance_(instance), text_(std::move(text)), canLoad_(canLoad), caption_(caption) {}
    // Shows the box until 閉じる, Enter or Escape (IDOK, IDCANCEL), or
    // フォームに読み込む (kLoadIntoForm).
    int DoModal(HWND owner);

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HINSTANCE instance_;
    std::string text_;
    bool canLoad_;
    const char* caption_;
    HFONT fixed_ = nullptr;
};

}  // namespace ictag
