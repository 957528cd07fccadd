// The message boxes of the Win32 dialog: caption "Error", the error icon and
// the buttons named in Japanese, whatever the language of the system.
#pragma once

#include <string>

#include "app/win32/Win32.h"
#include "platform/Operator.h"

namespace ictag {

Answer ShowMessageBox(HWND owner, const std::string& text, Buttons buttons);

}  // namespace ictag
