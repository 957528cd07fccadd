// ictag scan: finds the reader as the dialog does at start, once, and tells
// where it is.
#include <cstdio>
#include <string>

#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/ReaderOptions.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "platform/StopSignals.h"
#include "reader/Clock.h"
#include "reader/ReaderDiscovery.h"
#include "reader/ReaderLink.h"
#include "reader/ReaderState.h"
#include "reader/SerialCom.h"

namespace ictag::cli {
namespace {

void PrintHelp() {
    std::printf(
        "usage: ictag scan [--port DEVICE] [--trace FILE] [--fast [--fast-guard MS]]\n"
        "\n"
        "Looks for the reader on COM1 to COM31 with its handshake and prints\n"
        "  port COMn DEVICE\n"
        "  customer-id HHHH\n"
        "  device OSTLVer=..., OSTLDate=..., OSTLCID=...\n"
        "Exit status 3 when no reader answers.\n"
        "\n%s",
        kReaderOptionsHelp);
}

}  // namespace

int RunScan(int argc, char** argv) {
    ReaderOptions options;
    std::vector<option> longOptions;
    AddReaderLongOptions(longOptions);
    const auto take = [&options](int c, const char* value, std::string& error) {
        return TakeReaderOption(c, value, options, error);
    };
    if (int status = ParseCommandOptions("scan", argc, argv, longOptions, PrintHelp, take); status >= 0) return status;
    LinkTiming timing;
    if (std::string error; !ResolveTiming(options, timing, error)) return UsageError("scan", error);

    CliOperator op(CliOperator::Confirm::No);  // no retry: the no-reader prompt is answered Cancel
    CSerialCom port;
    ReleasePortOnStopSignals(port, "ictag scan");
    SystemClock clock;
    ReaderLink link(port);
    link.SetTiming(timing);
    TraceFile trace;
    if (std::string error; !trace.Open(options, clock, error)) return UsageError("scan", error);
    link.SetTrace(trace.Trace());
    ReaderState state;
    ReaderDiscovery discovery(link, state, op, clock, ResolvePorts(options));
    if (!discovery.ConnectReader()) {
        port.Close();
        ForgetStopRelease();
        return kExitDevice;
    }

    const FoundReader& found = discovery.Found();
    std::printf("port COM%d %s\n", found.comNumber, found.device.c_str());
    std::printf("customer-id %s\n", FormatCustomerId(found.customerId).digits);
    std::printf("device %s\n", found.deviceLine);
    port.Close();
    ForgetStopRelease();
    return kExitOk;
}

}  // namespace ictag::cli
