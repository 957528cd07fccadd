/*
 * Probes an existing file by opening it for reading and writing, then closing it at once.
 */
#include "platform/win32/FileSharing.h"

#include <windows.h>

#include "platform/win32/Utf16.h"

namespace ictag {

bool HeldByAnotherProgram(const std::string& path) {
    const HANDLE h = CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    // Any other reason, such as a missing file or denied access, gives false.
    const DWORD why = GetLastError();
    return why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION;
}

}  // namespace ictag
