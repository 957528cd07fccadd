// Which processes have a device open, found as lsof finds them: through the
// links in /proc/PID/fd. Only the processes this user may look into are
// seen (all of them for root); the others are counted.
#pragma once

#include <string>
#include <vector>

#include "reader/SerialLine.h"

namespace ictag {

struct PortHolders {
    std::vector<PortHolder> seen;  // in the order of their process IDs
    int hidden = 0;                // processes whose descriptors we may not look at
};

// The processes other than `self` that have `identity` (a device path with
// its links resolved, /dev/ttyUSB0) open, under `procRoot` (/proc; a tree
// of the same shape in tests). On a pseudo-terminal (/dev/pts/N) a process
// that also holds a master side (/dev/ptmx) is the line's other end, the
// simulated reader or a terminal, and no holder. `command` is the process's
// name as /proc/PID/comm gives it.
PortHolders FindPortHolders(const std::string& identity, long self, const std::string& procRoot = "/proc");

}  // namespace ictag
