/*
 * Scans the numeric directories under the process root, compares the target of each descriptor
 * link with the device path as text, and returns the matching processes by ascending ID with a
 * separate count of those it was refused.
 */
#include "reader/posix/PortHolders.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace ictag {
namespace {

// The process's name, from its comm file ("?" when it cannot be read).
std::string CommandOf(const std::string& processDir) {
    std::ifstream in(processDir + "/comm");
    std::string name;
    // A process can end between the descriptor scan and this read; it is still reported, as "?".
    if (!std::getline(in, name) || name.empty()) return "?";
    return name;
}

}  // namespace

PortHolders FindPortHolders(const std::string& identity, long self, const std::string& procRoot) {
    PortHolders found;
    DIR* proc = ::opendir(procRoot.c_str());
    // An unreadable root gives the same empty result as no holders, with hidden at 0.
    if (proc == nullptr) return found;
    const bool pseudoTerminal = identity.rfind("/dev/pts/", 0) == 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Entries such as "self" parse to 0, and "12ab" stops at the "a"; both are skipped.
        if (pid <= 0 || *end != '\0' || pid == self) continue;
        const std::string processDir = procRoot + "/" + entry->d_name;
        const std::string fdDir = processDir + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr) {
            // Counted without knowing whether the process has this device open, so hidden is only
            // an upper bound on unseen holders.
            if (errno == EACCES || errno == EPERM) ++found.hidden;
            continue;  // else gone meanwhile, or a kernel thread
        }
        bool holds = false, master = false;
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            char target[PATH_MAX];
            const ssize_t n = ::readlink((fdDir + "/" + fd->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            // readlink writes no terminating zero, so the length must come from n.
            const std::string_view seen(target, static_cast<std::size_t>(n));
            // The scan goes on after a match, because the master side may be on a later
            // descriptor.
            holds = holds || seen == identity;
            master = master || seen == "/dev/ptmx" || seen == "/dev/pts/ptmx";
        }
        ::closedir(fds);
        if (holds && !(pseudoTerminal && master)) found.seen.push_back({pid, CommandOf(processDir)});
    }
    ::closedir(proc);
    std::sort(found.seen.begin(), found.seen.end(),
              [](const PortHolder& a, const PortHolder& b) { return a.pid < b.pid; });
    return found;
}

}  // namespace ictag
