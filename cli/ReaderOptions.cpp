#include "cli/ReaderOptions.h"

#include <cstdio>
#include <cstring>

#include "reader/PortList.h"

namespace ictag::cli {

const char* const kReaderOptionsHelp =
    "  --port DEVICE   the reader's serial device (COM1); the same as ICTAG_PORTS=DEVICE\n"
    "\n"
    "Without --port, COM1 to COM31 are the devices listed in ICTAG_PORTS, separated\n"
    "by colons (an empty entry is a COM number with no device), or else the serial\n"
    "devices of this machine: /dev/ttyUSB*, /dev/ttyACM*, then /dev/ttyS* ports\n"
    "with a UART behind them, never the system console.\n";

bool TakeReaderOption(int argc, char** argv, int& i, ReaderOptions& options, bool& error) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--port") == 0) {
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
            std::fprintf(stderr, "ictag: --port needs a device, such as /dev/ttyUSB0\n");
            error = true;
            return true;
        }
        options.port = argv[++i];
        return true;
    }
    if (std::strncmp(arg, "--port=", 7) == 0) {
        options.port = arg + 7;
        if (options.port.empty()) {
            std::fprintf(stderr, "ictag: --port needs a device, such as /dev/ttyUSB0\n");
            error = true;
        }
        return true;
    }
    return false;
}

std::vector<std::string> ResolvePorts(const ReaderOptions& options) {
    if (!options.port.empty()) return {options.port};
    return PortsFromEnvironmentOrMachine();
}

}  // namespace ictag::cli
