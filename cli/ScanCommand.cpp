// ictag scan: finds the reader as the dialog does at start, once, and tells
// where it is.
#include <cstdio>
#include <string>

#include "cli/CardSession.h"
#include "cli/Command.h"
#include "cli/ReaderOptions.h"
#include "reader/ReaderDiscovery.h"

namespace ictag::cli {
namespace {

void PrintHelp() {
    std::printf(
        "usage: ictag scan %s\n"
        "\n"
        "Looks for the reader on COM1 to COM31 with its handshake and prints\n"
        "  port COMn DEVICE\n"
        "  customer-id HHHH\n"
        "  device OSTLVer=..., OSTLDate=..., OSTLCID=...\n"
        "Exit status 3 when no reader answers.\n"
        "\n%s",
        kReaderOptionsSynopsis, kReaderOptionsHelp);
}

// The reader's options alone.
const CardCommand kScan{"ictag scan", 0, PrintHelp};

}  // namespace

int RunScan(int argc, char** argv, const ReaderLink& link) {
    CardArgs args;
    if (int status = ParseCardArgs(kScan, argc, argv, args); status >= 0) return status;
    // One look: the no-reader prompt is answered Cancel, and scan has no --wait.
    Session session(kScan, args, CliOperator::Confirm::No, link);
    if (int status = session.Open(args); status >= 0) return status;
    const FoundReader& found = session.Core().Reader();
    // On Windows the device of COMn is mostly the name itself: said once.
    const std::string name = "COM" + std::to_string(found.comNumber);
    if (found.device == name) {
        std::printf("port %s\n", name.c_str());
    } else {
        std::printf("port %s %s\n", name.c_str(), found.device.c_str());
    }
    std::printf("customer-id %s\n", FormatCustomerId(found.customerId).digits);
    std::printf("device %s\n", found.deviceLine);
    return kExitOk;
}

}  // namespace ictag::cli
