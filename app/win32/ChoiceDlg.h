// A question with a drop-down list of choices, the first selected, and OK
// (the default) and キャンセル, built in memory as the other boxes are.
#pragma once

#include <string>
#include <vector>

#include "app/win32/Win32.h"

namespace ictag {

class CChoiceDlg {
public:
    CChoiceDlg(HINSTANCE instance, std::string caption, std::string question, std::vector<std::string> choices)
        : instance_(instance),
          caption_(std::move(caption)),
          question_(std::move(question)),
          choices_(std::move(choices)) {}
    // The index chosen, or -1 for キャンセル.
    int DoModal(HWND owner);

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    HINSTANCE instance_;
    std::string caption_;
    std::string question_;
    std::vector<std::string> choices_;
    int chosen_ = 0;
};

}  // namespace ictag
