#include "cli/Usage.h"

#include <cstdio>

#include "cli/Command.h"
#include "platform/ShownText.h"

namespace ictag::cli {
namespace {

// The usage error for a getopt_long() result that no option of the command
// took: a missing value (':') or an unknown option.
int GetoptUsageError(const char* command, int result, char** argv) {
    if (result == ':') return UsageError(command, "option " + Echo(argv[optind - 1]) + " wants a value");
    if (optopt != 0) return UsageError(command, std::string("unknown option '-") + static_cast<char>(optopt) + "'");
    return UsageError(command, "unknown or ambiguous option " + Echo(argv[optind - 1]));
}

}  // namespace

std::string Echo(std::string_view value) {
    constexpr std::size_t kShown = 60;
    // A control character of an option (an escape sequence) is written out.
    if (value.size() <= kShown) return "'" + ShownText(value) + "'";
    // Cut where a UTF-8 character begins, never inside one.
    std::size_t cut = kShown;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return "'" + ShownText(value.substr(0, cut)) + "…' (" + std::to_string(value.size()) + " bytes)";
}

int UsageError(const char* command, const std::string& what) {
    const std::string program = command != nullptr ? std::string("ictag ") + command : "ictag";
    std::fprintf(stderr, "%s: %s\nTry '%s --help'\n", program.c_str(), what.c_str(), program.c_str());
    return kExitUsage;
}

int ParseCommandOptions(const char* command, int argc, char** argv, std::vector<option> options, void (*help)(),
                        const TakeOption& take, bool operands) {
    options.push_back({"help", no_argument, nullptr, 'h'});
    options.push_back({nullptr, 0, nullptr, 0});
    optind = 0;  // start afresh
    opterr = 0;  // the usage errors below instead of getopt's messages
    int c;
    while ((c = getopt_long(argc, argv, ":h", options.data(), nullptr)) != -1) {
        if (c == 'h') {
            help();
            return kExitOk;
        }
        std::string error;
        if (!take(c, optarg, error)) return GetoptUsageError(command, c, argv);
        if (!error.empty()) return UsageError(command, error);
    }
    if (!operands && optind < argc) return UsageError(command, "unexpected argument " + Echo(argv[optind]));
    return -1;
}

}  // namespace ictag::cli
