#include "cli/Usage.h"

#include <getopt.h>

#include <cstdio>

#include "cli/Command.h"

namespace ictag::cli {

std::string Echo(std::string_view value) {
    constexpr std::size_t kShown = 60;
    if (value.size() <= kShown) return "'" + std::string(value) + "'";
    // Cut where a UTF-8 character begins, never inside one.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "'" + std::string(value.substr(0, cut)) + "…' (" + std::to_string(value.size()) + " bytes)";
}

int UsageError(const char* command, const std::string& what) {
    std::fprintf(stderr, "ictag %s: %s (see 'ictag %s --help')\n", command, what.c_str(), command);
    return kExitUsage;
}

int GetoptUsageError(const char* command, int result, char** argv) {
    if (result == ':') return UsageError(command, "option " + Echo(argv[optind - 1]) + " wants a value");
    if (optopt != 0) return UsageError(command, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    return UsageError(command, "unknown or ambiguous option " + Echo(argv[optind - 1]));
}

}  // namespace ictag::cli
