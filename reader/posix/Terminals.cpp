#include "reader/posix/Terminals.h"

#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace ictag {
namespace {

// Device numbers of the terminal aliases and virtual consoles.
constexpr unsigned kTtyAuxMajor = 5;  // 5:0 /dev/tty, 5:1 /dev/console, 5:2 /dev/ptmx (and /dev/pts/ptmx)
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kVirtualConsoleMinors = 64;  // 4:0 tty0 to 4:63 tty63; 4:64 on are ttyS

// "4:64" in a sysfs dev file, as a device number; 0 when unreadable.
dev_t SysfsDevice(const std::string& path) {
    std::ifstream in(path);
    unsigned major = 0, minor = 0;
    char colon = 0;
    if (!(in >> major >> colon >> minor) || colon != ':') return 0;
    return makedev(major, minor);
}

}  // namespace

OpenError TerminalRefusal(dev_t device, dev_t controllingTerminal, const std::string& sysRoot) {
    const unsigned maj = major(device), min = minor(device);
    if (maj == kTtyAuxMajor && min == 0) return OpenError::OwnTerminal;
    if (controllingTerminal != 0 && device == controllingTerminal) return OpenError::OwnTerminal;
    if (maj == kTtyAuxMajor && min == 1) return OpenError::Console;
    if (maj == kTtyAuxMajor && min == 2) return OpenError::PtyMultiplexer;
    if (maj == kVirtualConsoleMajor && min < kVirtualConsoleMinors) return OpenError::Console;
    std::ifstream active(sysRoot + "/class/tty/console/active");
    for (std::string name; active >> name;) {
        if (SysfsDevice(sysRoot + "/class/tty/" + name + "/dev") == device) return OpenError::Console;
    }
    return OpenError::None;
}

dev_t ControllingTerminal() {
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // pid (comm) state ppid pgrp session tty_nr ...; comm may hold anything.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    long ppid = 0, pgrp = 0, session = 0, ttyNr = 0;
    if (!(fields >> state >> ppid >> pgrp >> session >> ttyNr) || ttyNr == 0) return 0;
    const unsigned long nr = static_cast<unsigned long>(ttyNr);
    return makedev((nr >> 8) & 0xFFF, (nr & 0xFF) | ((nr >> 12) & 0xFFF00));
}

}  // namespace ictag
