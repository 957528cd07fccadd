#include "cli/Output.h"

#include <cerrno>
#include <cstring>

namespace ictag::cli {

// A console or a pipe on Windows: no SIGPIPE, and a Ctrl+C that the C
// runtime delivers on a thread of its own; the streams stay as they are.
void GuardStandardStreams() {}

bool StandardOutputBlocked() { return false; }

bool StandardOutputLost() { return std::ferror(stdout) != 0; }

bool StandardErrorBlocked() { return false; }

// Asked right after the fflush that failed.
const char* StandardOutputProblem() { return errno != 0 ? std::strerror(errno) : "write error"; }

std::FILE* OutputStream() { return StandardOutputLost() ? stderr : stdout; }

}  // namespace ictag::cli
