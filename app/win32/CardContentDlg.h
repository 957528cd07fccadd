// The box that shows what a card holds: its decoded fields and the hex lines
// of its 256 bytes, read-only in a fixed-pitch font, with one button 閉じる.
#pragma once

#include <string>

#include "app/win32/Win32.h"

namespace ictag {

// The template's size, in dialog units.
inline constexpr int kCardContentWidthDu = 300;
inline constexpr int kCardContentHeightDu = 240;

class CCardContentDlg {
public:
    // `text`: UTF-8, lines ended by "\r\n".
    CCardContentDlg(HINSTANCE instance, std::string text) : instance_(instance), text_(std::move(text)) {}
    // Shows the box until 閉じる, Enter or Escape.
    void DoModal(HWND owner);

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HINSTANCE instance_;
    std::string text_;
    HFONT fixed_ = nullptr;
};

}  // namespace ictag
