/*
 * Builds the list of ports in which a position stands for a COM number. A list from the
 * environment replaces the machine's own ports altogether. The scan gathers names from the tty
 * class folder, drops consoles and entries without a real port, and orders the rest by number
 * within each prefix. A folder that cannot be read shortens the list and is not reported.
 */
#include "reader/PortList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "platform/DecimalText.h"
#include "reader/ReaderDiscovery.h"

namespace ictag {
namespace {

namespace fs = std::filesystem;

// Above this a name's number is read no further (no device has one so high).
constexpr unsigned kMaxDeviceNumber = 10'000'009;

// The number after `prefix` in `name` ("ttyUSB12" -> 12), or -1.
long DeviceNumber(const std::string& name, const std::string& prefix) {
    unsigned n = 0;
    // "ttySAC0" starts with "ttyS" but leaves "AC0", which is no decimal number, so it gives -1.
    if (name.compare(0, prefix.size(), prefix) != 0 ||
        !ParseDecimal(std::string_view(name).substr(prefix.size()), kMaxDeviceNumber, n))
        return -1;
    return static_cast<long>(n);
}

// A file that is missing or cannot be read gives an empty string, which the callers take as no
// information.
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// An 8250-style port that the kernel reserves without a UART behind it has
// port type 0 (unknown).
bool HasRealPort(const fs::path& ttyDir, bool checkType) {
    std::error_code ec;
    if (!fs::exists(ttyDir / "device", ec)) return false;
    if (!checkType) return true;
    const std::string type = ReadFirstLine(ttyDir / "type");
    // A missing type keeps the port; only a text that reads as 0 rules it out.
    return type.empty() || std::strtol(type.c_str(), nullptr, 10) != 0;
}

}  // namespace

std::vector<std::string> ParsePortList(const std::string& text) {
    std::vector<std::string> ports;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = text.find(':', start);
        // "a::b" gives "a", "" and "b". The piece after the last colon is added even when empty,
        // so the list has at least one entry.
        ports.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return ports;
}

std::vector<std::string> ScanMachinePorts(const std::string& sysRoot, const std::string& devRoot) {
    const fs::path ttyClass = fs::path(sysRoot) / "class" / "tty";

    std::set<std::string> consoles;
    std::istringstream active(ReadFirstLine(ttyClass / "console" / "active"));
    // The line can name several consoles, separated by spaces.
    for (std::string name; active >> name;) consoles.insert(name);

    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw for a missing folder; the loop ends with the names found
    // so far.
    for (fs::directory_iterator it(ttyClass, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }

    std::vector<std::string> ports;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        std::vector<std::pair<long, std::string>> group;
        for (const std::string& name : names) {
            const long n = DeviceNumber(name, prefix);
            if (n < 0 || consoles.count(name) != 0) continue;
            if (!HasRealPort(ttyClass / name, std::string(prefix) == "ttyS")) continue;
            group.emplace_back(n, name);
        }
        // Pairs compare by number first, so ttyUSB2 comes before ttyUSB10, which sorting by name
        // would reverse.
        std::sort(group.begin(), group.end());
        for (const auto& entry : group) ports.push_back((fs::path(devRoot) / entry.second).string());
    }
    return ports;
}

std::vector<std::string> ComPortsPast31(const std::vector<std::string>& listed) {
    std::vector<unsigned> numbers;
    for (const std::string& name : listed) {
        unsigned n = 0;
        // The size check must come before name[3] is read. Refusing a leading zero means that the
        // name rebuilt from the number below is the one listed.
        if (name.size() > 3 && name.compare(0, 3, "COM") == 0 && name[3] != '0' &&
            ParseDecimal(std::string_view(name).substr(3), static_cast<unsigned>(kHighestComPort), n) &&
            n > static_cast<unsigned>(kComPortCount))
            numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    // std::unique removes only neighbouring repeats, so the sort has to come first.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::vector<std::string> names;
    for (unsigned n : numbers) names.push_back("COM" + std::to_string(n));
    return names;
}

std::vector<std::string> PortsFromEnvironmentOrMachine() {
    // A variable that is set but empty still counts: it gives one empty entry, and the machine is
    // not scanned.
    if (const char* list = std::getenv(kPortsEnvironment)) return ParsePortList(list);
    return PlatformSerialPorts();
}

}  // namespace ictag
