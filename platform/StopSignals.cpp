#include "platform/StopSignals.h"

namespace ictag {
namespace {

// Appends text or a number to a fixed buffer; never writes past it, and
// never cuts a UTF-8 character in two.
struct Text {
    char* out;
    int size;
    int length = 0;
    bool full = false;
    void Add(const char* s) {
        while (*s != '\0' && !full) {
            // The whole character or nothing of it.
            const auto lead = static_cast<unsigned char>(*s);
            // The lead byte tells the length: 0xE3 gives 3. A stray continuation byte (0x80 to
            // 0xBF) counts as 1, so the loop still moves on.
            const int bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            // One byte stays reserved for the terminator: with size 320 and length 317, three more
            // bytes are refused but two fit. `full` then stays set, so no later, shorter piece is
            // added after a gap.
            if (length + bytes >= size) {
                full = true;
                break;
            }
            // The second test stops at the terminator when the text ends in the middle of a
            // character.
            for (int i = 0; i < bytes && *s != '\0'; ++i) out[length++] = *s++;
        }
        if (size > 0) out[length] = '\0';
    }
    void Add(long n) {
        char digits[24];
        int i = 0;
        const bool negative = n < 0;
        // Negating in unsigned arithmetic also gives the right magnitude for the lowest long,
        // where -n would overflow.
        unsigned long u = negative ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
        // Runs at least once, so that 0 prints a digit. Digits come out lowest first: -45 is
        // stored as "54-" and reversed below.
        do {
            digits[i++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (negative) digits[i++] = '-';
        char text[25];
        int j = 0;
        while (i > 0) text[j++] = digits[--i];
        text[j] = '\0';
        Add(text);
    }
};

// Set up before main() runs, so that a handler never initialises it.
StopState stopState;

}  // namespace

StopState& TheStopState() { return stopState; }

int FormatStopMessage(char* out, int size, const char* program, const char* cause, int kind, int done, int total) {
    Text text{out, size};
    text.Add(program);
    text.Add(": ");
    text.Add(cause);
    text.Add(" で停止しました");
    switch (kind) {
        case static_cast<int>(ProgressKind::Scan):
            if (done >= total) {
                text.Add("（リーダーが見つかった後）");
            } else {
                text.Add("（リーダーを探している途中、ポート ");
                text.Add(done);
                text.Add(" / ");
                text.Add(total);
                text.Add("）");
            }
            break;
        case static_cast<int>(ProgressKind::Write):
            text.Add("（カードへの書き込み中、受け付けられたブロック ");
            text.Add(done);
            text.Add(" / ");
            text.Add(total);
            if (done == 0) text.Add("。カードは変わっていません");
            else if (done < total)
                text.Add("。カードには途中までの書き込みが残っています");
            text.Add("）");
            break;
        case static_cast<int>(ProgressKind::Dump):
            text.Add("（カードの読み取り中、読み取り ");
            text.Add(done);
            text.Add(" / ");
            text.Add(total);
            text.Add(" 回済み）");
            break;
        case kStopIdle:
            text.Add("（操作を待つ間）");
            break;
        case kStopWaitingForCard:
        case kStopWaitingForRow:
            text.Add(kind == kStopWaitingForRow ? "（行 " : "（カード ");
            text.Add(done);
            text.Add(" を待つ間）");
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
    // Last, because a stop may arrive as soon as the handler is in place.
    InstallStopHandler(which);
}

// The handler tests this pointer before calling it, so a later stop still prints its message and
// exits.
void ForgetStopRelease() { TheStopState().release = nullptr; }

namespace {

// Done and total first: the handler reads the kind as the sign of a
// complete record.
void NoteStop(int kind, int done, int total) {
    StopState& state = TheStopState();
    state.done = done;
    state.total = total;
    state.kind = kind;
}

}  // namespace

// A wait has no total: `n` travels in `done`, and the message for these kinds ignores the 0.
void NoteStopWaiting(int n, bool row) { NoteStop(row ? kStopWaitingForRow : kStopWaitingForCard, n, 0); }

void NoteStopProgress(ProgressKind kind, int done, int total) { NoteStop(static_cast<int>(kind), done, total); }

// A scan that found the reader is what the idle state says already ("after
// the reader was found"), in the same words whenever the stop comes.
void NoteStopIdle() {
    const StopState& state = TheStopState();
    if (state.kind == static_cast<int>(ProgressKind::Scan) && state.done >= state.total) return;
    NoteStop(kStopIdle, 0, 0);
}

}  // namespace ictag
