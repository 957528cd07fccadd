// For the scripts that take pictures of the dialogs (scripts/screenshot,
// scripts/screenshot-windows), which must wait until the reader is shown:
// with ICTAG_FOUND_FILE set, a dialog whose discovery at start has found the
// reader paints its window and then writes the customer ID it shows, and a
// line end, to that file. Plain C++, shared by both dialogs.
#pragma once

namespace ictag {

inline constexpr const char* kFoundFileEnvironment = "ICTAG_FOUND_FILE";

}  // namespace ictag
