// Who else holds a serial device: the lock files that programs leave in the
// lock directory ($ICTAG_LOCK_DIR, else /run/lock) under the device's name,
// the processes that have it open (from /proc), and the lock file this
// program takes while it holds a port. Used by CSerialCom's Open.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "reader/SerialLine.h"

namespace ictag {

// What the lock files say of a device: error None when none names a live
// process; else why the device is refused, the process a lock file names
// (0: none), the lock file, and for StaleLock the lock file's owner.
struct LockCheck {
    OpenError error = OpenError::None;
    long holderPid = 0;
    std::string lockFile;
    std::string lockOwner;
};

// The lock files that may name a holder of `path` (the device `identity`):
// the device's own name and the base name of the path as given. A stale one
// (its process gone) or one this process left behind is removed.
// `processCheck`, when set, stands in for kill(pid, 0).
LockCheck CheckLockFiles(const std::string& path, const std::string& identity, int (*processCheck)(long pid));
// Takes the lock file under the device's name: `taken` is its path, or
// empty when the program goes without one (a lock directory it may not
// write, a name of `maxPath` bytes or more). Refused (Busy, LockFile) when
// another program took the name meanwhile.
LockCheck TakeLockFile(const std::string& identity, std::size_t maxPath, std::string& taken);

// A process other than this one that has `identity` open, from /proc (only
// the processes we may look into); 0 when none is seen. On a
// pseudo-terminal the process that holds its master side (a terminal
// emulator, a simulated reader) is the device's other end, no holder.
long ProcessHolding(const std::string& identity);

// A user's or group's name, else its number.
std::string NameOfUser(uid_t uid);
std::string NameOfGroup(gid_t gid);

}  // namespace ictag
