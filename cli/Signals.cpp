#include "cli/Signals.h"

#include <csignal>

#include "cli/ProcessArguments.h"
#include "platform/StopSignals.h"

namespace ictag::cli {
namespace {

// Set up before main() runs, so that a handler never initialises it.
StopRequests requests;
volatile std::sig_atomic_t lastSignal = 0;

extern "C" void OnStopRequest(int signal) {
    lastSignal = signal;
    if (signal == kStopInterrupt) requests.Ask();
    else
        requests.AskNow();
    std::signal(signal, OnStopRequest);  // where the handler is reset after each signal
}

}  // namespace

void ReleasePortOnStopSignals(CSerialCom& port, const char* program) {
    InstallStopSignals(
        program, {kStopInterrupt, kStopTerminate, kStopHangUp},
        [](void* context) {
            static_cast<CSerialCom*>(context)->ReleaseForExit();
            RestoreConsole();
        },
        &port);
}

const StopRequests& TakeStopSignalsAsRequests() {
    std::signal(SIGINT, OnStopRequest);
#ifndef _WIN32
    std::signal(SIGTERM, OnStopRequest);
    std::signal(SIGHUP, OnStopRequest);
#endif
    return requests;
}

int LastStopSignal() { return lastSignal; }

void ForgetStopRequests() {
    requests.Clear();
    lastSignal = 0;
}

}  // namespace ictag::cli
