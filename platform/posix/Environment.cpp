/*
 * Answers from the process environment and the file system through standard C and POSIX calls,
 * handing paths over as the bytes given. UserDataFolder builds on EnvironmentValue; the other
 * functions stand alone, and none keeps state between calls.
 */
#include "platform/Environment.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ictag {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    // A std::string must not be built from the null pointer that getenv returns for an unset name.
    return value ? value : "";
}

std::FILE* OpenUtf8File(const char* path, const char* mode) { return std::fopen(path, mode); }

// The XDG base directories want an absolute path; anything else is ignored.
std::string UserDataFolder() {
    const std::string data = EnvironmentValue("XDG_DATA_HOME");
    if (!data.empty() && data[0] == '/') return data;
    const std::string home = EnvironmentValue("HOME");
    if (home.empty()) return "";
    return home + "/.local/share";
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + '/' + name; }

bool MakeFolders(const std::string& path, std::string& error) {
    // Parents come first: "/a/b" handles "/a", then "/a/b". Starting at 1 skips the root slash,
    // and an empty path succeeds without making anything.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string folder = path.substr(0, at);
        struct stat seen {};
        if (::stat(folder.c_str(), &seen) == 0) {
            if (S_ISDIR(seen.st_mode)) continue;
            error = folder + ": not a folder";
            return false;
        }
        // EEXIST is accepted because another process may make the folder between stat and mkdir.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool MoveFileInPlace(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace ictag
