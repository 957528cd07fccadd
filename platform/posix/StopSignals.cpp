#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/StopHandler.h"

namespace ictag {
namespace {

static_assert(kStopHangUp == SIGHUP && kStopInterrupt == SIGINT && kStopTerminate == SIGTERM);

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

// Writes all of `bytes` to standard error, waiting at most `waitMs` in all
// for room: a pipe that nobody reads must not hold a process that is ending.
// Safe in a signal handler.
bool WriteErrorWithin(const char* bytes, std::size_t size, int waitMs) {
    while (size > 0) {
        pollfd p{STDERR_FILENO, POLLOUT, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (p.revents & POLLOUT) == 0) return false;
        const ssize_t n = ::write(STDERR_FILENO, bytes, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void OnStopSignal(int signal) {
    const int saved = errno;
    StopState& state = TheStopState();
    if (state.release != nullptr) state.release(state.context);
    char message[512];
    const int length = FormatStopMessage(message, sizeof message - 1, state.program, SignalName(signal), state.kind,
                                         state.done, state.total);
    message[length] = '\n';
    // Start on a line of our own when progress was shown on a terminal.
    bool said = isatty(STDERR_FILENO) != 1 || WriteErrorWithin("\r\033[K", 4, kStopMessageWaitMs);
    said = said && WriteErrorWithin(message, static_cast<std::size_t>(length) + 1, kStopMessageWaitMs);
    errno = saved;
    _exit(said ? 128 + signal : kExitErrorBlocked);
}

}  // namespace

void InstallStopHandler(std::initializer_list<int> which) {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // While the handler runs, the other stop signals wait: it ends the process.
    for (int s : which) sigaddset(&action.sa_mask, s);
    for (int s : which) sigaction(s, &action, nullptr);
}

void InstallStopRequestHandler(void (*onStop)(int signal)) {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a write blocked on a pipe that nobody reads returns
    // (EINTR), and the program sees the request.
    action.sa_flags = 0;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
}

}  // namespace ictag
