/*
 * Collects the reader options of a command line into a ReaderOptions and later settles them
 * against the environment. A command first appends the long options to its getopt_long() table,
 * then passes each result to TakeReaderOption. Once parsing is done, the trace path, the ports and
 * the link timing are worked out from the filled struct, with a given option going before its
 * environment variable. Nothing is kept between calls except what the caller's struct holds.
 */
#include "cli/ReaderOptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reader/LineTrace.h"
#include "reader/PortList.h"

namespace ictag::cli {
namespace {

enum ReaderOption { kPortOption = kFirstReaderOption, kTraceOption, kFastOption, kFastGuardOption };

}  // namespace

const char* const kReaderOptionsSynopsis = "[--port DEVICE] [--trace FILE] [--fast [--fast-guard MS]]";

// A macro, not a constant, because adjacent string literals join only at compile time: both
// platforms' help texts splice it in.
#define ICTAG_LINK_HELP                                                               \
    "  --trace FILE    write every request and reply to FILE, one line each (also\n"  \
    "                  'ictag --trace FILE COMMAND', or ICTAG_TRACE=FILE)\n"          \
    "  --fast          fast link (also ICTAG_FAST=1): a reply ends after its whole\n" \
    "                  frame and a short silence, not after 200 ms of silence\n"      \
    "  --fast-guard MS that silence fixed, 0 to 200 ms (default: learnt from the\n"   \
    "                  reader's replies, 20 until then; ICTAG_FAST_GUARD_MS)\n"

#ifdef _WIN32
const char* const kReaderOptionsHelp =
    "  --port DEVICE   the reader's port, such as COM5 (tried as COM1); the same as\n"
    "                  ICTAG_PORTS=DEVICE\n" ICTAG_LINK_HELP
    "\n"
    "Without --port, COM1 to COM31 are the ports listed in ICTAG_PORTS, separated\n"
    "by colons (an empty entry is a COM number with no port), or else the ports\n"
    "COM1 to COM31 themselves, followed by the ports above COM31 that Windows\n"
    "lists (HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM), in number order.\n";
constexpr const char* kPortExample = "a port name, such as COM5";
#else
const char* const kReaderOptionsHelp =
    "  --port DEVICE   the reader's serial device (COM1); the same as ICTAG_PORTS=DEVICE\n" ICTAG_LINK_HELP
    "\n"
    "Without --port, COM1 to COM31 are the devices listed in ICTAG_PORTS, separated\n"
    "by colons (an empty entry is a COM number with no device), or else the serial\n"
    "devices of this machine: /dev/ttyUSB*, /dev/ttyACM*, then /dev/ttyS* ports\n"
    "with a UART behind them, never the system console.\n";
constexpr const char* kPortExample = "a device path, such as /dev/ttyUSB0";
#endif

void AddReaderLongOptions(std::vector<option>& options) {
    options.push_back({"port", required_argument, nullptr, kPortOption});
    options.push_back({"trace", required_argument, nullptr, kTraceOption});
    options.push_back({"fast", no_argument, nullptr, kFastOption});
    options.push_back({"fast-guard", required_argument, nullptr, kFastGuardOption});
}

// Once the id is known the result is true even for a bad value; only `error` tells the two apart.
// `value` is null for --fast, so only the cases with a required argument may read it.
bool TakeReaderOption(int id, const char* value, ReaderOptions& options, std::string& error) {
    switch (id) {
        case kPortOption:
            // Tested before the digits, since all_of is true for an empty range and "" would pass
            // as a number. "--port 5" ends with the hint "COM5?".
            if (*value == '\0') {
                error = std::string("--port wants ") + kPortExample;
            } else if (std::all_of(value, value + std::strlen(value), [](char c) { return c >= '0' && c <= '9'; })) {
                // A COM number alone: the port it most likely means.
                error = std::string("--port wants a port, not the number '") + value + "': COM" + value + "?";
            } else {
                // With "--port A --port B", `port` stays A while `ports` holds A and B.
                if (options.port.empty()) options.port = value;
                options.ports.push_back(value);
            }
            return true;
        case kTraceOption:
            if (*value == '\0') error = "--trace wants a file name";
            else
                options.trace = value;
            return true;
        case kFastOption:
            options.fast = true;
            return true;
        case kFastGuardOption:
            // A flag of its own, because 0 is a valid guard and cannot mean "not given".
            if (ParseFastGuard(value, options.guardMs)) options.guardGiven = true;
            else
                error = "--fast-guard wants milliseconds from 0 to " + std::to_string(kMaxFastGuardMs);
            return true;
        default:
            return false;
    }
}

// The pointer belongs to `options` or to the environment, so `options` must outlive its use
// unchanged.
const char* TracePath(const ReaderOptions& options) {
    return options.trace.empty() ? std::getenv(kTraceEnvironment) : options.trace.c_str();
}

std::vector<std::string> ResolvePorts(const ReaderOptions& options) {
    if (!options.port.empty()) return {options.port};
    return PortsFromEnvironmentOrMachine();
}

// The environment is read first so that the options overwrite it. A bad environment value still
// returns false, even when an option replaces it.
bool ResolveTiming(const ReaderOptions& options, LinkTiming& timing, std::string& error) {
    timing = LinkTiming{};
    const bool ok = LinkTimingFromEnvironment(timing, error);
    if (options.fast) timing.fast = true;
    if (options.guardGiven) {
        timing.guardMs = options.guardMs;
        timing.guardFixed = true;
    }
    return ok;
}

}  // namespace ictag::cli
