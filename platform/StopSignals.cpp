#include "platform/StopSignals.h"

namespace ictag {
namespace {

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

// Set up before main() runs, so that a handler never initialises it.
StopState stopState;

}  // namespace

StopState& TheStopState() { return stopState; }

int FormatStopMessage(char* out, int size, const char* program, const char* cause, int kind, int done, int total) {
    Text text{out, size};
    text.Add(program);
    text.Add(": stopped by ");
    text.Add(cause);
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
            else if (done < total)
                text.Add("; the card holds a partial write");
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

void InstallStopSignals(const char* program, std::initializer_list<int> which, void (*release)(void*), void* context) {
    stopState.program = program;
    stopState.release = release;
    stopState.context = context;
    InstallStopHandler(which);
}

void ForgetStopRelease() { TheStopState().release = nullptr; }

void NoteStopProgress(ProgressKind kind, int done, int total) {
    // Done and total first: the handler reads the kind as the sign of a
    // complete record.
    StopState& state = TheStopState();
    state.done = done;
    state.total = total;
    state.kind = static_cast<int>(kind);
}

}  // namespace ictag
