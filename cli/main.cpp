#include <cstdio>
#include <cstring>
#include <string>

#include "cli/Command.h"

namespace ictag::cli {
namespace {

std::vector<Command>& Registry() {
    static std::vector<Command> commands;
    return commands;
}

void PrintUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: ictag COMMAND [OPTIONS]\n"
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

const std::vector<Command>& Commands() { return Registry(); }

CommandRegistration::CommandRegistration(Command command) { Registry().push_back(command); }

}  // namespace ictag::cli

int main(int argc, char** argv) {
    using namespace ictag::cli;
    if (argc < 2) {
        PrintUsage(stderr);
        return kExitUsage;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::printf("ictag 1.0.8.729\n");
        return kExitOk;
    }
    for (const Command& c : Commands()) {
        if (name == c.name) return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "ictag: unknown command '%s'\n", name.c_str());
    PrintUsage(stderr);
    return kExitUsage;
}
