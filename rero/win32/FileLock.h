// The lock by which the writers of one journal take turns on Windows, and
// whether its name still names the file opened, apart from the files that
// name the dialog's controls (windows.h defines some of the same names).
#pragma once

#include <string>

namespace ictag {

// One byte far beyond any end of the file of descriptor `fd`, locked for
// this writer (waiting for another that holds it, up to kLogLockWaitMs);
// false with `reason`.
bool LockJournal(int fd, std::string& reason);
void UnlockJournal(int fd);
// `path` (UTF-8) opened afresh is the file of descriptor `fd` (the same
// volume and file index): it was not deleted, moved away or replaced.
// True for what is no disk file (a console, a pipe, NUL).
bool StillNamedBy(int fd, const std::string& path);

}  // namespace ictag
