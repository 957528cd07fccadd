#include <cerrno>
#include <cstdio>
#include <deque>

#include "cli/Command.h"
#include "cli/Output.h"
#include "cli/ProcessArguments.h"
#include "cli/Signals.h"
#include "platform/StandardDescriptors.h"
#include "reader/SerialCom.h"

int main(int argc, char** argv) {
    using namespace ictag::cli;
    ictag::OpenMissingStandardDescriptors();
    GuardStandardStreams();
    ProcessArguments arguments(argc, argv);
    // The reader's commands work through the machine's serial port, which
    // a stop signal gives back before it ends the command.
    ictag::CSerialCom port;
    ictag::SystemClock clock;
    // A write on several readers has a port of its own for each; the clock
    // keeps no state, so they share it.
    std::deque<ictag::CSerialCom> morePorts;
    const ReaderLink link{port, clock,
                          [](ictag::SerialLine& line, const char* program) {
                              ReleasePortOnStopSignals(static_cast<ictag::CSerialCom&>(line), program);
                          },
                          [&](std::size_t index) -> ReaderLine {
                              if (index == 0) return {&port, &clock};
                              while (morePorts.size() < index) morePorts.emplace_back();
                              return {&morePorts[index - 1], &clock};
                          }};
    int status = RunCommandLine(arguments.argc, arguments.argv, link);
    // Whatever a command printed must have arrived: a full disk or a closed
    // pipe is a failure of the command, whatever it did besides.
    errno = 0;
    std::fflush(stdout);
    if (StandardOutputLost()) {
        std::fprintf(stderr, "ictag: cannot write to standard output: %s\n", StandardOutputProblem());
        status = kExitUsage;
    }
    // What could not be said is told by the status alone.
    if (StandardErrorBlocked()) status = ictag::kExitErrorBlocked;
    ictag::cli::RestoreConsole();
    return status;
}
