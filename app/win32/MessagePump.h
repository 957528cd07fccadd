// While a command of the core runs, the dialog keeps painting: these handle
// what is queued for the thread except the operator's input (keys, mouse in
// the client areas), which is dropped, never replayed once the command has
// ended. Clicks on a window's frame (its close box, the menu bar) still
// arrive, and so does Escape, as a close to carry out when the command ends.
#pragma once

#include "app/win32/Win32.h"

namespace ictag {

// Drops the pending keys and clicks (an Escape is posted to its dialog as
// IDCANCEL instead), then handles every pending message that is no input.
// A click released on `clickThrough` (a run's 停止) is posted to its dialog
// as that button's BN_CLICKED instead.
void PumpNonInput(HWND clickThrough = nullptr);
// Drops the pending keys and clicks only.
void DropInput(HWND clickThrough = nullptr);

}  // namespace ictag
