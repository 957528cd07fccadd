// How the commands take their options, and their usage errors in one
// wording.
#pragma once

#include <getopt.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ictag::cli {

// A value from the command line, quoted, as a usage error echoes it: cut
// to a readable length (the cut says how long the value was).
std::string Echo(std::string_view value);

// Prints "ictag COMMAND: WHAT" and "Try 'ictag COMMAND --help'" on standard
// error, two lines (without a command, null: "ictag: WHAT" and "Try 'ictag
// --help'"), and returns the usage exit status.
int UsageError(const char* command, const std::string& what);

// What a command makes of one getopt_long() result: false when it is none
// of the command's options; else true, with `error` left empty or set to a
// one-line description of a bad value.
using TakeOption = std::function<bool(int result, const char* value, std::string& error)>;

// Parses a command's options with getopt_long(): `options` are the command's
// entries, to which --help and the terminating entry are added. -h and
// --help print `help`. A bad value, a missing value, an unknown option and,
// unless `operands` allows them, an operand are usage errors. Returns -1 to
// go on (optind is then the first operand), else the exit status.
int ParseCommandOptions(const char* command, int argc, char** argv, std::vector<option> options, void (*help)(),
                        const TakeOption& take, bool operands = false);

}  // namespace ictag::cli
