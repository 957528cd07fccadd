#include "rero/win32/FileLock.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>

#include "platform/win32/Utf16.h"
#include "rero/CardLog.h"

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
    // Another writer holds the lock for one line; one that holds it far
    // longer is not waited for without end.
    constexpr int kPauseMs = 10;
    for (int tries = 0;; ++tries) {
        OVERLAPPED at = LockAt();
        if (LockFileEx(HandleOf(fd), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return true;
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            reason = "the file cannot be locked (error " + std::to_string(error) + ")";
            return false;
        }
        if (tries >= kLogLockWaitMs / kPauseMs) {
            reason = "another process has held its lock for " + std::to_string(kLogLockWaitMs / 1000) + " s";
            return false;
        }
        Sleep(kPauseMs);
    }
}

void UnlockJournal(int fd) {
    OVERLAPPED at = LockAt();
    UnlockFileEx(HandleOf(fd), 0, 1, 0, &at);
}

bool StillNamedBy(int fd, const std::string& path) {
    const HANDLE opened = HandleOf(fd);
    if (GetFileType(opened) != FILE_TYPE_DISK) return true;
    BY_HANDLE_FILE_INFORMATION mine = {};
    if (!GetFileInformationByHandle(opened, &mine)) return true;
    // Deleted while others still have it open: its name stays until the last
    // of them closes it.
    FILE_STANDARD_INFO standard = {};
    if (GetFileInformationByHandleEx(opened, FileStandardInfo, &standard, sizeof standard) && standard.DeletePending)
        return false;
    // Only its attributes are read: no other program's sharing is in the way.
    const HANDLE named = CreateFileW(Utf8ToUtf16(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    // Not found, or deleted while open (a delete pending refuses every open).
    if (named == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    BY_HANDLE_FILE_INFORMATION theirs = {};
    const bool read = GetFileInformationByHandle(named, &theirs) != 0;
    CloseHandle(named);
    return !read || (theirs.dwVolumeSerialNumber == mine.dwVolumeSerialNumber &&
                     theirs.nFileIndexHigh == mine.nFileIndexHigh && theirs.nFileIndexLow == mine.nFileIndexLow);
}

}  // namespace ictag
