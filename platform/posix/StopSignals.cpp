#include "platform/StopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

namespace ictag {
namespace {

// What the handler needs, set before the signals are installed. Plain
// objects that the handler may read at any moment.
struct StopState {
    const char* program = "";
    void (*release)(void*) = nullptr;
    void* context = nullptr;
    volatile std::sig_atomic_t kind = -1;  // a ProgressKind, -1 before any progress
    volatile std::sig_atomic_t done = 0;
    volatile std::sig_atomic_t total = 0;
};
StopState stopState;

// Appends text or a number to a fixed buffer; never writes past it.
struct Text {
    char* out;
    int size;
    int length = 0;
    void Add(const char* s) {
        while (*s != '\0' && length + 1 < size) out[length++] = *s++;
        out[length] = '\0';
    }
    void Add(long n) {
        char digits[24];
        int i = 0;
        const bool negative = n < 0;
        unsigned long u = negative ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        do {
            digits[i++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) Add("-");
        while (i > 0 && length + 1 < size) out[length++] = digits[--i];
        out[length] = '\0';
    }
};

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void OnStopSignal(int signal) {
    if (stopState.release != nullptr) stopState.release(stopState.context);
    char message[512];
    const int length = FormatStopMessage(message, sizeof message - 1, stopState.program, signal, stopState.kind,
                                         stopState.done, stopState.total);
    message[length] = '\n';
    // Start on a line of our own when progress was shown on a terminal.
    if (isatty(STDERR_FILENO) == 1) (void)!::write(STDERR_FILENO, "\r\033[K", 4);
    (void)!::write(STDERR_FILENO, message, static_cast<std::size_t>(length) + 1);
    _exit(128 + signal);
}

}  // namespace

int FormatStopMessage(char* out, int size, const char* program, int signal, int kind, int done, int total) {
    Text text{out, size};
    text.Add(program);
    text.Add(": stopped by ");
    text.Add(SignalName(signal));
    switch (kind) {
        case static_cast<int>(ProgressKind::Scan):
            if (done >= total) {
                text.Add(" after the reader was found");
            } else {
                text.Add(" while looking for the reader (port ");
                text.Add(done);
                text.Add(" of ");
                text.Add(total);
                text.Add(")");
            }
            break;
        case static_cast<int>(ProgressKind::Write):
            text.Add(" while writing the card: it acknowledged ");
            text.Add(done);
            text.Add(" of ");
            text.Add(total);
            text.Add(" blocks");
            if (done == 0) text.Add("; the card was not changed");
            else if (done < total) text.Add("; the card holds a partial write");
            break;
        case static_cast<int>(ProgressKind::Dump):
            text.Add(" while reading the card (");
            text.Add(done);
            text.Add(" of ");
            text.Add(total);
            text.Add(" reads done)");
            break;
        default:
            break;
    }
    return text.length;
}

void ForgetStopRelease() { stopState.release = nullptr; }

void NoteStopProgress(ProgressKind kind, int done, int total) {
    // Done and total first: the handler reads the kind as the sign of a
    // complete record.
    stopState.done = done;
    stopState.total = total;
    stopState.kind = static_cast<int>(kind);
}

void InstallStopSignals(const char* program, std::initializer_list<int> which, void (*release)(void*),
                        void* context) {
    stopState.program = program;
    stopState.release = release;
    stopState.context = context;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // While the handler runs, the other stop signals wait: it ends the process.
    for (int s : which) sigaddset(&action.sa_mask, s);
    for (int s : which) sigaction(s, &action, nullptr);
}

}  // namespace ictag
