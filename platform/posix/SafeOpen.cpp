/*
 * Opens a path after looking at it with lstat. Another user's link is followed only when its
 * folder can be examined and is either closed to writing by others or owned by the link's owner. A
 * path that was no link is opened with O_NOFOLLOW, while a link is looked at again after the open.
 * Each refusal returns -1 with both errno and `error` set.
 */
#include "platform/SafeOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ictag {
namespace {

// "trace" gives ".", "/trace" gives "/" and "/tmp/trace" gives "/tmp".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int OpenRefusingForeignLink(const std::string& path, int flags, int mode, std::string& error) {
    struct stat link = {};
    const bool isLink = ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (isLink && link.st_uid != ::geteuid()) {
        struct stat folder = {};
        if (::stat(FolderOf(path).c_str(), &folder) != 0 ||
            ((folder.st_mode & S_IWOTH) != 0 && folder.st_uid != link.st_uid)) {
            error = "a symbolic link of another user in a folder that others can write, which is not followed";
            errno = EACCES;
            return -1;
        }
    }
    // What was no link when looked at must not become one before the open.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | (isLink ? 0 : O_NOFOLLOW), mode);
    if (fd < 0) {
        // Building the text may change errno, so its value is kept and put back for the caller.
        const int saved = errno;
        error = saved == ELOOP ? std::string("it became a symbolic link while it was opened") : std::strerror(saved);
        errno = saved;
        return -1;
    }
    if (isLink) {
        // The link looked at is the link opened through.
        struct stat now = {};
        if (::lstat(path.c_str(), &now) != 0 || now.st_ino != link.st_ino || now.st_dev != link.st_dev) {
            ::close(fd);
            error = "the symbolic link was replaced while it was opened";
            errno = EACCES;
            return -1;
        }
    }
    return fd;
}

}  // namespace ictag
