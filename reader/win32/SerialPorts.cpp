#include "reader/PortList.h"
#include "reader/ReaderDiscovery.h"

namespace ictag {

// Windows names its serial ports itself: COMn is the device \\.\COMn, which
// CSerialCom::Open forms from the name.
std::vector<std::string> PlatformSerialPorts() {
    std::vector<std::string> ports;
    for (int n = 1; n <= kComPortCount; ++n) ports.push_back("COM" + std::to_string(n));
    return ports;
}

}  // namespace ictag
