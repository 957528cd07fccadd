#include "platform/StopHandler.h"

#include <signal.h>
#include <unistd.h>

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

void OnStopSignal(int signal) {
    StopState& state = TheStopState();
    if (state.release != nullptr) state.release(state.context);
    char message[512];
    const int length = FormatStopMessage(message, sizeof message - 1, state.program, SignalName(signal), state.kind,
                                         state.done, state.total);
    message[length] = '\n';
    // Start on a line of our own when progress was shown on a terminal.
    if (isatty(STDERR_FILENO) == 1) (void)!::write(STDERR_FILENO, "\r\033[K", 4);
    (void)!::write(STDERR_FILENO, message, static_cast<std::size_t>(length) + 1);
    _exit(128 + signal);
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

}  // namespace ictag
