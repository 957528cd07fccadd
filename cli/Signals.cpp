#include "cli/Signals.h"

#include <signal.h>

#include "platform/StopSignals.h"

namespace ictag::cli {

void ReleasePortOnStopSignals(CSerialCom& port, const char* program) {
    InstallStopSignals(program, {SIGINT, SIGTERM, SIGHUP},
                       [](void* context) { static_cast<CSerialCom*>(context)->ReleaseForExit(); }, &port);
}

}  // namespace ictag::cli
