#include "sim/SimTerminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/SimOptions.h"

namespace ictag::sim {

int OpenTerminal(SimTerminal& terminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "ictag-reader-sim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    const char* name = ptsname(master);
    if (name == nullptr) return kExitFailure;
    const std::string slavePath = name;
    // Holding the slave side open ourselves keeps the terminal alive between
    // the program's opens (no hang-up when it closes the port), and lets us
    // start it in raw mode so nothing is echoed back.
    int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return kExitFailure;
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B19200);
        cfsetospeed(&tio, B19200);
        tcsetattr(slave, TCSANOW, &tio);
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    terminal = {master, slave, slavePath};
    return kGoOn;
}

int MakeLink(const std::string& link, const SimTerminal& terminal) {
    struct stat st = {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "ictag-reader-sim: %s exists and is not a symbolic link\n", link.c_str());
            return kExitUsage;
        }
        // A link to a terminal that is still there belongs to a simulated
        // reader that runs; one to nothing was left by one that was killed.
        char target[4096] = {};
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        struct stat live = {};
        if (n > 0 && ::stat(link.c_str(), &live) == 0) {
            std::fprintf(stderr, "ictag-reader-sim: %s is held by another simulated reader (it leads to %s)\n",
                         link.c_str(), target);
            return kExitUsage;
        }
        unlink(link.c_str());
    }
    if (symlink(terminal.slavePath.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "ictag-reader-sim: cannot make %s: %s\n", link.c_str(), std::strerror(errno));
        return kExitFailure;
    }
    return kGoOn;
}

int GoToBackground() {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "ictag-reader-sim: cannot go to the background: %s\n", std::strerror(errno));
        return kExitFailure;
    }
    if (child > 0) {
        // Nobody could end a child whose ID was not told.
        if (std::printf("%ld\n", static_cast<long>(child)) < 0 || std::fflush(stdout) != 0) {
            kill(child, SIGTERM);
            return kExitFailure;
        }
        return kExitOk;
    }
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    return kGoOn;
}

void CloseTerminal(SimTerminal& terminal, const std::string& link) {
    if (!link.empty()) {
        char target[4096];
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == terminal.slavePath) unlink(link.c_str());
    }
    if (terminal.slave >= 0) ::close(terminal.slave);
    if (terminal.master >= 0) ::close(terminal.master);
    terminal.slave = terminal.master = -1;
}

}  // namespace ictag::sim
