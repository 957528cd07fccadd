// The about box, template IDD_ABOUTBOX built from the resource table.
#pragma once

#include "app/win32/Win32.h"

namespace ictag {

class CAboutDlg {
public:
    explicit CAboutDlg(HINSTANCE instance) : instance_(instance) {}
    // Shows the box until OK or Escape.
    void DoModal(HWND owner);

private:
    HINSTANCE instance_;
};

}  // namespace ictag
