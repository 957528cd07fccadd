// Whether a standard stream is the operator's terminal (the console on
// Windows): progress goes there, and confirmations are asked there.
#pragma once

namespace ictag::cli {

// `fd` is 0, 1 or 2.
bool IsTerminal(int fd);

}  // namespace ictag::cli
