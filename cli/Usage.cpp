#include "cli/Usage.h"

#include <getopt.h>

#include <cstdio>

#include "cli/Command.h"

namespace ictag::cli {

int UsageError(const char* command, const std::string& what) {
    std::fprintf(stderr, "ictag %s: %s (see 'ictag %s --help')\n", command, what.c_str(), command);
    return kExitUsage;
}

int GetoptUsageError(const char* command, int result, char** argv) {
    if (result == ':') return UsageError(command, std::string("option '") + argv[optind - 1] + "' wants a value");
    if (optopt != 0) return UsageError(command, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    return UsageError(command, std::string("unknown or ambiguous option '") + argv[optind - 1] + "'");
}

}  // namespace ictag::cli
