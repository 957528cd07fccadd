// The message boxes of the Win32 dialog: caption "Error", the error icon and
// the buttons named in Japanese, whatever the language of the system; and
// its questions, with the question icon.
#pragma once

#include <string>

#include "app/win32/Win32.h"
#include "platform/Operator.h"

namespace ictag {

Answer ShowMessageBox(HWND owner, const std::string& text, Buttons buttons);
// A question with OK and キャンセル, キャンセル the default; true for OK.
bool AskQuestion(HWND owner, const std::string& question, const std::string& caption);
// The look before a records run, with 書き込み開始 and キャンセル, キャンセル
// the default; true for 書き込み開始.
bool AskToStart(HWND owner, const std::string& text, const std::string& caption);

}  // namespace ictag
