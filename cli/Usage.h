// Usage errors of the commands, in one wording.
#pragma once

#include <string>

namespace ictag::cli {

// Prints "ictag COMMAND: WHAT (see 'ictag COMMAND --help')" on standard error
// and returns the usage exit status.
int UsageError(const char* command, const std::string& what);

// The usage error for a getopt_long() result that no option of the command
// took: a missing value (':') or an unknown option.
int GetoptUsageError(const char* command, int result, char** argv);

}  // namespace ictag::cli
