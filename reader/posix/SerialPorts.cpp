/*
 * Lists the machine's serial ports by scanning /sys and /dev.
 */
#include "reader/PortList.h"

namespace ictag {

std::vector<std::string> PlatformSerialPorts() { return ScanMachinePorts("/sys", "/dev"); }

}  // namespace ictag
