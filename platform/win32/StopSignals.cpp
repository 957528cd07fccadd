#include "platform/StopHandler.h"

#include <windows.h>

#include <csignal>

namespace ictag {
namespace {

// The handler of InstallStopRequestHandler: the C runtime resets a signal's
// handler before it calls it.
void (*volatile requestHandler)(int) = nullptr;

extern "C" void OnStopRequestSignal(int signal) {
    std::signal(signal, OnStopRequestSignal);
    if (requestHandler != nullptr) requestHandler(signal);
}

// Which stops were asked for, by kStop* number.
volatile LONG wanted[kStopTerminate + 1] = {};

// The console's events as the stops they stand for; 0 for none.
int StopOf(DWORD event, const char*& cause) {
    switch (event) {
        case CTRL_C_EVENT:
            cause = "Ctrl+C";
            return kStopInterrupt;
        case CTRL_BREAK_EVENT:
            cause = "Ctrl+Break";
            return kStopInterrupt;
        case CTRL_CLOSE_EVENT:
            cause = "コンソールのクローズ";
            return kStopHangUp;
        case CTRL_LOGOFF_EVENT:
            cause = "ログオフ";
            return kStopHangUp;
        case CTRL_SHUTDOWN_EVENT:
            cause = "シャットダウン";
            return kStopHangUp;
        default:
            return 0;
    }
}

// Runs on a thread of its own that Windows starts for the event; the
// program's thread may be inside a ReadFile meanwhile. The message goes
// out first, so that nothing the program's thread prints when its port
// closes under it can come before it.
BOOL WINAPI OnConsoleControl(DWORD event) {
    const char* cause = "";
    const int stop = StopOf(event, cause);
    if (stop == 0 || wanted[stop] == 0) return FALSE;
    StopState& state = TheStopState();
    char message[512];
    int length = FormatStopMessage(message, sizeof message - 1, state.program, cause, state.kind, state.done,
                                   state.total);
    message[length++] = '\n';
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, written = 0;
    // Start on a line of our own when progress was shown on the console.
    if (GetConsoleMode(err, &mode) != 0) WriteFile(err, "\r\033[K", 4, &written, nullptr);
    WriteFile(err, message, static_cast<DWORD>(length), &written, nullptr);
    if (state.release != nullptr) state.release(state.context);
    ExitProcess(static_cast<UINT>(128 + stop));
    return TRUE;
}

}  // namespace

void InstallStopHandler(std::initializer_list<int> which) {
    for (int s : which) {
        if (s > 0 && s <= kStopTerminate) wanted[s] = 1;
    }
    static bool installed = false;
    if (!installed) installed = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

// The C runtime's SIGINT (Ctrl+C) only: Ctrl+Break and closing the console
// still end the process through OnConsoleControl.
void InstallStopRequestHandler(void (*onStop)(int signal)) {
    requestHandler = onStop;
    std::signal(SIGINT, OnStopRequestSignal);
}

}  // namespace ictag
