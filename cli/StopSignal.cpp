#include "cli/StopSignal.h"

#include <csignal>

namespace ictag::cli {
namespace {

volatile std::sig_atomic_t stopSignals = 0;

extern "C" void OnStopSignal(int signal) {
    if (stopSignals < 2) stopSignals = stopSignals + 1;
    std::signal(signal, OnStopSignal);  // where the handler is reset after each signal
}

}  // namespace

void CountStopSignals() {
    stopSignals = 0;
    std::signal(SIGINT, OnStopSignal);
}

int StopSignals() { return stopSignals; }

}  // namespace ictag::cli
