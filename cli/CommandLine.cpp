// `ictag`'s first argument: the global options, then the command it names.
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "cli/Command.h"
#include "cli/ReaderOptions.h"
#include "cli/Usage.h"
#include "ictag/Version.h"
#include "reader/LineTrace.h"

namespace ictag::cli {
namespace {

// The command lines come straight from Commands(), so a new row in that table shows up here by
// itself. Names are padded to 8 columns, and a longer one would push its summary out of line.
void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: ictag [--trace FILE] COMMAND [OPTIONS]\n"
                 "\n"
                 "Writes and reads IC tags through the reader on a serial port.\n"
                 "\n"
                 "commands:\n");
    for (const Command& c : Commands()) std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(out,
                 "\n"
                 "'ictag COMMAND --help' describes a command's options.\n"
                 "exit status: 0 done, 1 form refused (a length rule or a declined confirmation),\n"
                 "2 usage error or a text code page 932 cannot hold, 3 reader or card failure,\n"
                 "4 a tag image decoded with faults\n");
}

}  // namespace

int RunCommandLine(int argc, char** argv, const ReaderLink& link) {
    if (argc < 2) return UsageError(nullptr, "no command given");
    // `ictag --trace FILE COMMAND ...`: the trace for whichever command follows.
    std::string name = argv[1];
    // Both spellings are taken: `--trace FILE` and `--trace=FILE`. The bare name is 7 characters,
    // so a longer match must carry its value after the `=`, at offset 8.
    if (name == "--trace" || name.rfind("--trace=", 0) == 0) {
        const bool joined = name.size() > 7;
        if ((!joined && argc < 3) || name == "--trace=") return UsageError(nullptr, "--trace wants a file name");
        const char* path = joined ? argv[1] + 8 : argv[2];
#ifdef _WIN32
        _putenv_s(kTraceEnvironment, path);
#else
        // The last argument 1 replaces an inherited value, so the option wins over the caller's
        // environment. TracePath() reads the variable later.
        setenv(kTraceEnvironment, path, 1);
#endif
        const int used = joined ? 1 : 2;
        // The program name moves onto the last slot used, so the rest looks like a plain command
        // line. With `ictag --trace f uid`, used is 2 and the call sees {ictag, uid} with argc 2.
        // A repeated --trace is handled the same way and the last one stays; with nothing left,
        // the call reports the missing command.
        argv[used] = argv[0];
        return RunCommandLine(argc - used, argv + used, link);
    }
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::printf("ictag %s\n%s", kProgramVersion, kVersionNotice);
        return kExitOk;
    }
    for (const Command& c : Commands()) {
        // The shift by one makes argv[0] the command name, which getopt_long() skips as it would a
        // program name.
        if (name == c.name) return c.run(argc - 1, argv + 1, link);
    }
    return UsageError(nullptr, "unknown command " + Echo(name));
}

}  // namespace ictag::cli
