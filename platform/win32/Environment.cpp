/*
 * Wraps Windows environment, file and folder calls so that callers deal in UTF-8, converted to
 * UTF-16 just before each wide call.
 */
#include "platform/Environment.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "platform/win32/Utf16.h"

namespace ictag {

// An unset variable and an empty one both give "".
std::string EnvironmentValue(const char* name) {
    const wchar_t* value = _wgetenv(Utf8ToUtf16(name).c_str());
    return value ? Utf16ToUtf8(value) : "";
}

std::FILE* OpenUtf8File(const char* path, const char* mode) {
    return _wfopen(Utf8ToUtf16(path).c_str(), Utf8ToUtf16(mode).c_str());
}

std::string UserDataFolder() { return EnvironmentValue("LOCALAPPDATA"); }

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + '\\' + name; }

bool MakeFolders(const std::string& path, std::string& error) {
    // Parents are made before children: "C:\a\b" is cut to "C:" (skipped), "C:\a" and then the
    // whole path. Starting at 1 keeps a leading separator from giving an empty folder name.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '\\' && path[at] != '/') continue;
        const std::string folder = path.substr(0, at);
        if (folder.size() == 2 && folder[1] == ':') continue;  // a drive
        const std::wstring wide = Utf8ToUtf16(folder);
        const DWORD seen = GetFileAttributesW(wide.c_str());
        if (seen != INVALID_FILE_ATTRIBUTES) {
            if (seen & FILE_ATTRIBUTE_DIRECTORY) continue;
            error = folder + ": not a folder";
            return false;
        }
        // The folder may have been made by someone else since the look above, which is no failure.
        if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            error = folder + ": cannot be made (error " + std::to_string(GetLastError()) + ")";
            return false;
        }
    }
    return true;
}

bool MoveFileInPlace(const std::string& from, const std::string& to) {
    if (MoveFileExW(Utf8ToUtf16(from).c_str(), Utf8ToUtf16(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    // MoveFileExW reports through GetLastError, not errno, so every failure becomes EACCES here.
    errno = EACCES;
    return false;
}

}  // namespace ictag
