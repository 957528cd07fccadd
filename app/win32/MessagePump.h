// While a command of the core runs, the dialog keeps painting: these handle
// what is queued for the thread except the operator's input (keys, mouse in
// the client areas), which is dropped, never replayed once the command has
// ended. Clicks on a window's frame (its close box, the menu bar) still
// arrive, and so does Escape, as a close to carry out when the command ends.
#pragma once

namespace ictag {

// Drops the pending keys and clicks (an Escape is posted to its dialog as
// IDCANCEL instead), then handles every pending message that is no input.
void PumpNonInput();
// Drops the pending keys and clicks only.
void DropInput();

}  // namespace ictag
