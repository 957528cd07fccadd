// Usage errors of the commands, in one wording.
#pragma once

#include <string>
#include <string_view>

namespace ictag::cli {

// A value from the command line, quoted, as a usage error echoes it: cut
// to a readable length (the cut says how long the value was).
std::string Echo(std::string_view value);

// Prints "ictag COMMAND: WHAT (see 'ictag COMMAND --help')" on standard error
// and returns the usage exit status.
int UsageError(const char* command, const std::string& what);

// The usage error for a getopt_long() result that no option of the command
// took: a missing value (':') or an unknown option.
int GetoptUsageError(const char* command, int result, char** argv);

}  // namespace ictag::cli
