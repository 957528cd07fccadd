#include "rero/win32/FileLock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

namespace ictag {
namespace {

// Every writer locks the same byte; a lock of the lines themselves would
// make a reader's reads fail meanwhile.
OVERLAPPED LockAt() {
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFF0u;
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

bool LockJournal(int fd, std::string& reason) {
    OVERLAPPED at = LockAt();
    if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) return true;
    reason = "the file cannot be locked (error " + std::to_string(GetLastError()) + ")";
    return false;
}

void UnlockJournal(int fd) {
    OVERLAPPED at = LockAt();
    UnlockFileEx(HandleOf(fd), 0, 1, 0, &at);
}

}  // namespace ictag
