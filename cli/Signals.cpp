#include "cli/Signals.h"

#include <csignal>

#include "platform/StopSignals.h"

namespace ictag::cli {
namespace {

StopRequests* requests = nullptr;
volatile std::sig_atomic_t lastSignal = 0;

extern "C" void OnStopRequest(int signal) {
    lastSignal = signal;
    if (requests != nullptr) {
        if (signal == kStopInterrupt) requests->Ask();
        else
            requests->AskNow();
    }
    std::signal(signal, OnStopRequest);  // where the handler is reset after each signal
}

}  // namespace

void ReleasePortOnStopSignals(CSerialCom& port, const char* program) {
    InstallStopSignals(
        program, {kStopInterrupt, kStopTerminate, kStopHangUp},
        [](void* context) { static_cast<CSerialCom*>(context)->ReleaseForExit(); }, &port);
}

void TakeStopSignalsAsRequests(StopRequests& stops) {
    lastSignal = 0;
    requests = &stops;
    std::signal(SIGINT, OnStopRequest);
#ifndef _WIN32
    std::signal(SIGTERM, OnStopRequest);
    std::signal(SIGHUP, OnStopRequest);
#endif
}

int LastStopSignal() { return lastSignal; }

}  // namespace ictag::cli
