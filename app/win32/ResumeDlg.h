// The question of a list whose journal holds rows: the text, the row to
// begin at (an edit of digits), and 続きから (the default), 最初から,
// キャンセル, built in memory as the other boxes are.
#pragma once

#include <string>

#include "app/common/DialogTexts.h"
#include "app/win32/Win32.h"

namespace ictag {

class CResumeDlg {
public:
    CResumeDlg(HINSTANCE instance, std::string question, int startRow, int rows)
        : instance_(instance), question_(std::move(question)), row_(startRow), rows_(rows) {}
    ResumeAnswer DoModal(HWND owner);

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HINSTANCE instance_;
    std::string question_;
    int row_;
    int rows_;
};

}  // namespace ictag
