// The lock by which the writers of one journal take turns on Windows,
// apart from the files that name the dialog's controls (windows.h defines
// some of the same names).
#pragma once

#include <string>

namespace ictag {

// One byte far beyond any end of the file of descriptor `fd`, locked for
// this writer (waiting for another that holds it); false with `reason`.
bool LockJournal(int fd, std::string& reason);
void UnlockJournal(int fd);

}  // namespace ictag
