#include "cli/Signals.h"

#include <csignal>

#include "cli/ProcessArguments.h"
#include "platform/StopSignals.h"

namespace ictag::cli {
namespace {

volatile std::sig_atomic_t interrupts = 0;

extern "C" void OnInterrupt(int signal) {
    if (interrupts < 2) interrupts = interrupts + 1;
    std::signal(signal, OnInterrupt);  // where the handler is reset after each signal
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

void CountInterrupts() {
    interrupts = 0;
    std::signal(SIGINT, OnInterrupt);
}

int Interrupts() { return interrupts; }

}  // namespace ictag::cli
