// ictag-reader-sim: a simulated reader on a pseudo-terminal. Prints the
// device path of the terminal's slave side (with --background: the ID of the
// process that serves) and answers the reader protocol there until SIGTERM,
// SIGINT or SIGHUP.
#include <cstdio>

#include "platform/StandardDescriptors.h"
#include "sim/SimCards.h"
#include "sim/SimLoop.h"
#include "sim/SimOptions.h"
#include "sim/SimReader.h"
#include "sim/SimTerminal.h"

namespace ictag::sim {
namespace {

int Run(int argc, char** argv) {
    SimReader reader;
    SimOptions options;
    if (const int status = ParseOptions(argc, argv, reader, options); status != kGoOn) return status;
    if (const int status = SetUpCards(options, reader); status != kGoOn) return status;

    const int signals = OpenStopSignals();
    if (signals < 0) return kExitFailure;
    SimTerminal terminal;
    if (const int status = OpenTerminal(terminal); status != kGoOn) return status;
    if (!options.link.empty()) {
        if (const int status = MakeLink(options.link, terminal); status != kGoOn) return status;
    }
    if (options.background) {
        // The parent ends here, leaving the terminal and the link to the child.
        if (const int status = GoToBackground(); status != kGoOn) return status;
    } else {
        std::printf("%s\n", terminal.slavePath.c_str());
        std::fflush(stdout);
    }

    Serve(terminal, signals, reader, options);
    CloseTerminal(terminal, options.link);
    return kExitOk;
}

}  // namespace
}  // namespace ictag::sim

int main(int argc, char** argv) {
    ictag::OpenMissingStandardDescriptors();
    return ictag::sim::Run(argc, argv);
}
