// Terminals that are never a reader, however they are named: the kernel's
// console devices, the terminal this program runs in, and the multiplexer
// that makes pseudo-terminals.
#pragma once

#include <sys/types.h>

#include <string>

#include "reader/SerialLine.h"

namespace ictag {

// OpenError::Console for /dev/console, the virtual consoles (/dev/tty0,
// /dev/tty1, ...) and every device that `sysRoot`/class/tty/console/active
// names; OwnTerminal for /dev/tty and for `controllingTerminal` (0: none);
// PtyMultiplexer for /dev/ptmx; else None. `device` is a character device's number (st_rdev).
OpenError TerminalRefusal(dev_t device, dev_t controllingTerminal, const std::string& sysRoot);

// This process's controlling terminal, from /proc; 0 when it has none.
dev_t ControllingTerminal();

}  // namespace ictag
