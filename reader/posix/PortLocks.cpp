#include "reader/posix/PortLocks.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "reader/SerialCom.h"

namespace ictag {
namespace {

// The lock file's name for a device: LCK.. and the device's name under /dev
// (ttyUSB0, pts_7 for /dev/pts/7), as the other serial programs name it.
std::string LockName(const std::string& identity) {
    std::string name = identity.rfind("/dev/", 0) == 0 ? identity.substr(5) : identity.substr(identity.rfind('/') + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

// The name that programs which name a lock after the path they were given
// use (minicom, cu): LCK.. and the path's base name.
std::string BaseLockName(const std::string& path) { return "LCK.." + path.substr(path.rfind('/') + 1); }

std::string LockDir() {
    const char* dir = std::getenv(kLockDirEnvironment);
    return dir != nullptr && *dir != '\0' ? dir : kDefaultLockDir;
}

// A lock file holds a PID in ASCII (ten digits, a newline) or, in the old
// binary layout, as 4 bytes; nothing larger is a lock file.
constexpr off_t kMaxLockFileBytes = 128;

// What a lock file says.
struct LockLook {
    enum class Kind { Missing, Pid, NoNumber, NotRegular } kind = Kind::Missing;
    long pid = 0;
    uid_t owner = 0;
};

// Opened so that nothing planted there can hold us: never waiting (a FIFO),
// never following a link, and read only when it is a regular file of a lock
// file's size.
LockLook LookAtLock(const std::string& path) {
    LockLook look;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return look;
        look.kind = errno == ELOOP ? LockLook::Kind::NotRegular : LockLook::Kind::NoNumber;
        return look;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxLockFileBytes) {
        ::close(fd);
        look.kind = LockLook::Kind::NotRegular;
        return look;
    }
    look.owner = st.st_uid;
    char text[kMaxLockFileBytes + 1] = {};
    ssize_t n;
    do n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    look.kind = LockLook::Kind::NoNumber;
    if (n == 4 && !std::isdigit(static_cast<unsigned char>(text[0])) && text[0] != ' ') {
        std::int32_t binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        if (binary > 0) look.pid = binary;
    } else if (n > 0) {
        char* end = nullptr;
        const long pid = std::strtol(text, &end, 10);
        if (end != text && pid > 0) look.pid = pid;
    }
    if (look.pid > 0) look.kind = LockLook::Kind::Pid;
    return look;
}

// kill(pid, 0), or the test's stand-in for it: EPERM is a live process we
// may not signal.
bool ProcessAlive(long pid, int (*check)(long pid)) {
    const int result = check != nullptr ? check(pid) : ::kill(static_cast<pid_t>(pid), 0);
    return result == 0 || errno == EPERM;
}

}  // namespace

std::string NameOfUser(uid_t uid) {
    if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

std::string NameOfGroup(gid_t gid) {
    if (const group* gr = getgrgid(gid)) return gr->gr_name;
    return std::to_string(gid);
}

long ProcessHolding(const std::string& identity) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    const bool pseudoTerminal = identity.rfind("/dev/pts/", 0) == 0;
    long found = 0;
    const long self = static_cast<long>(getpid());
    while (found == 0) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) break;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string fdDir = std::string("/proc/") + entry->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr) continue;
        bool holds = false, master = false;
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            char target[PATH_MAX];
            const ssize_t n = ::readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            const std::string_view seen(target, static_cast<std::size_t>(n));
            holds = holds || seen == identity;
            master = master || seen == "/dev/ptmx" || seen == "/dev/pts/ptmx";
        }
        ::closedir(fds);
        if (holds && !(pseudoTerminal && master)) found = pid;
    }
    ::closedir(proc);
    return found;
}

LockCheck CheckLockFiles(const std::string& path, const std::string& identity, int (*processCheck)(long pid)) {
    const std::string dir = LockDir();
    std::string names[] = {LockName(identity), BaseLockName(path)};
    for (const std::string& name : names) {
        if (&name != &names[0] && name == names[0]) continue;
        const std::string lock = dir + "/" + name;
        const LockLook look = LookAtLock(lock);
        // The port is refused for this lock file, with `error` and its holder (0: none named).
        const auto refuse = [&](OpenError error, long holder, std::string owner = {}) {
            return LockCheck{error, holder, lock, std::move(owner)};
        };
        switch (look.kind) {
            case LockLook::Kind::Missing:
                continue;
            case LockLook::Kind::NotRegular:
                return refuse(OpenError::LockFile, 0);
            case LockLook::Kind::NoNumber:  // a lock file we cannot read is another's
                return refuse(OpenError::Busy, 0);
            case LockLook::Kind::Pid:
                break;
        }
        if (look.pid == getpid()) {  // one this process left behind: ours to take again
            ::unlink(lock.c_str());
            continue;
        }
        if (ProcessAlive(look.pid, processCheck)) return refuse(OpenError::Busy, look.pid);
        // Stale: its process is gone.
        if (::unlink(lock.c_str()) != 0 && errno != ENOENT) {
            return refuse(OpenError::StaleLock, look.pid, NameOfUser(look.owner));
        }
    }
    return {};
}

LockCheck TakeLockFile(const std::string& identity, std::size_t maxPath, std::string& taken) {
    taken.clear();
    const std::string path = LockDir() + "/" + LockName(identity);
    if (path.size() >= maxPath) return {};  // no room for the name: go without a lock

    // Written whole under a name of our own, then linked into place: link()
    // fails when another program has taken the name meanwhile.
    const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return {};  // a lock directory we may not write: the other checks still hold
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    const bool written = ::write(fd, text, static_cast<std::size_t>(n)) == n;
    ::close(fd);
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (!linked) {
        if (written && linkError == EEXIST) {
            const LockLook look = LookAtLock(path);
            return {
                look.kind == LockLook::Kind::NotRegular ? OpenError::LockFile : OpenError::Busy, look.pid, path, {}};
        }
        return {};
    }
    taken = path;
    return {};
}

}  // namespace ictag
