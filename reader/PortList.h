// Which device paths the names COM1 to COM31 stand for on this machine.
#pragma once

#include <string>
#include <vector>

namespace ictag {

// The environment variable that names the devices of COM1, COM2, ...
inline constexpr const char* kPortsEnvironment = "ICTAG_PORTS";

// $ICTAG_PORTS when it is set (see ParsePortList), else PlatformSerialPorts().
std::vector<std::string> PortsFromEnvironmentOrMachine();

// The serial ports of this machine, COM1 first: on Linux ScanMachinePorts
// over /sys and /dev; on Windows the names COM1 to COM31 themselves, then
// ComPortsPast31 of the ports that Windows lists
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM).
std::vector<std::string> PlatformSerialPorts();

// Of the port names that Windows lists, those above COM31 ("COM40"), each
// once, in number order; anything else (COM1 to COM31, names that are no
// COM port) is left out.
std::vector<std::string> ComPortsPast31(const std::vector<std::string>& listed);

// A colon-separated list, COM1 first; an empty entry is a COM number with no
// device ("::::/dev/pts/7" puts a device on COM5). An empty text is COM1
// with no device.
std::vector<std::string> ParsePortList(const std::string& text);

// The serial devices under `sysRoot`/class/tty, as paths under `devRoot`:
// ttyUSB*, then ttyACM*, then ttyS* that have a real port behind them (a
// device link and a port type other than 0), each group in numeric order,
// leaving out every device named in `sysRoot`/class/tty/console/active.
std::vector<std::string> ScanMachinePorts(const std::string& sysRoot, const std::string& devRoot);

}  // namespace ictag
