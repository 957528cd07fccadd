#include "cli/Output.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "cli/Signals.h"
#include "platform/StopHandler.h"

namespace ictag::cli {
namespace {

static_assert(kStopMessageWaitMs == 1000, "StandardOutputProblem says how long");

// One standard stream, written through WriteGuarded.
struct Guard {
    int fd;
    volatile std::sig_atomic_t givenUp = 0;
    volatile std::sig_atomic_t error = 0;  // errno of the last write that failed
};

Guard outGuard{STDOUT_FILENO};
Guard errGuard{STDERR_FILENO};

// As write(2) would, except that after a stop signal it waits at most
// kStopMessageWaitMs for room, and then gives the stream up. A write that a
// stop signal interrupts is tried again under that bound.
ssize_t WriteGuarded(void* cookie, const char* bytes, std::size_t size) {
    Guard& guard = *static_cast<Guard*>(cookie);
    std::size_t done = 0;
    while (done < size && guard.givenUp == 0) {
        if (LastStopSignal() != 0) {
            pollfd p{guard.fd, POLLOUT, 0};
            const int ready = ::poll(&p, 1, kStopMessageWaitMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) {
                guard.givenUp = 1;
                break;
            }
        }
        const ssize_t n = ::write(guard.fd, bytes + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            guard.error = n < 0 ? errno : EIO;
            break;
        }
    }
    if (done < size && guard.givenUp != 0) errno = EAGAIN;
    return static_cast<ssize_t>(done);
}

std::FILE* Guarded(Guard& guard, std::FILE* original, int mode) {
    cookie_io_functions_t functions{};
    functions.write = WriteGuarded;
    std::FILE* stream = fopencookie(&guard, "w", functions);
    if (stream == nullptr) return original;
    std::fflush(original);
    std::setvbuf(stream, nullptr, mode, mode == _IONBF ? 0 : BUFSIZ);
    return stream;
}

}  // namespace

void GuardStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
    // The C library lets a program put streams of its own in place of these.
    stdout = Guarded(outGuard, stdout, isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF);
    stderr = Guarded(errGuard, stderr, _IONBF);
}

bool StandardOutputBlocked() { return outGuard.givenUp != 0; }

bool StandardOutputLost() { return StandardOutputBlocked() || std::ferror(stdout) != 0; }

bool StandardErrorBlocked() { return errGuard.givenUp != 0; }

const char* StandardOutputProblem() {
    if (StandardOutputBlocked()) return "it took nothing for 1000 ms after the stop (nobody reads it)";
    return outGuard.error != 0 ? std::strerror(outGuard.error) : "write error";
}

std::FILE* OutputStream() { return StandardOutputLost() ? stderr : stdout; }

}  // namespace ictag::cli
