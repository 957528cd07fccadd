#include "cli/Signals.h"

#include "cli/ProcessArguments.h"
#include "platform/StopSignals.h"

namespace ictag::cli {
namespace {

// Set up before main() runs, so that a handler never initialises it.
StopRequests requests;
volatile std::sig_atomic_t lastSignal = 0;

void OnStopRequest(int signal) {
    lastSignal = signal;
    if (signal == kStopInterrupt) requests.Ask();
    else
        requests.AskNow();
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
    InstallStopRequestHandler(OnStopRequest);
    return requests;
}

int LastStopSignal() { return lastSignal; }

void ForgetStopRequests() {
    requests.Clear();
    lastSignal = 0;
}

}  // namespace ictag::cli
