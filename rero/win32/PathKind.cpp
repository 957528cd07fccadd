/*
 * Sorts a path into folder, file or device, first by its attributes and then by the type of a
 * handle opened on it with no access rights.
 */
#include "rero/win32/PathKind.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/win32/Utf16.h"

namespace ictag {

PathKind KindOfPath(const std::string& path) {
    const std::wstring wide = Utf8ToUtf16(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::Folder;
    // No access asked for: a device or a pipe opens without being waited on.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return PathKind::File;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    // Consoles, serial ports and pipes report a type other than FILE_TYPE_DISK, so they come out
    // as Device.
    return type == FILE_TYPE_DISK ? PathKind::File : PathKind::Device;
}

}  // namespace ictag
