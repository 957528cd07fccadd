#include "cli/Signals.h"

#include "platform/StopSignals.h"

namespace ictag::cli {

void ReleasePortOnStopSignals(CSerialCom& port, const char* program) {
    InstallStopSignals(
        program, {kStopInterrupt, kStopTerminate, kStopHangUp},
        [](void* context) { static_cast<CSerialCom*>(context)->ReleaseForExit(); }, &port);
}

}  // namespace ictag::cli
