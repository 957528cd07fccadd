// The one place that names the concrete serial port class.
#include "app/common/PortFactory.h"

#include "platform/StopSignals.h"
#include "reader/SerialCom.h"

namespace ictag {

std::unique_ptr<SerialLine> MakeReaderPort() {
    auto port = std::make_unique<CSerialCom>();
    // Ended from outside (SIGTERM, or SIGHUP when its session goes), the
    // dialog gives the port back first. Ctrl-C is the terminal's, not the
    // operator's way to close a window: left as it is.
    InstallStopSignals(
        "ictag-dirora", {kStopTerminate, kStopHangUp},
        [](void* context) { static_cast<CSerialCom*>(context)->ReleaseForExit(); }, port.get());
    return port;
}

}  // namespace ictag
