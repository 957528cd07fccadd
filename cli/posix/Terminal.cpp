#include "cli/Terminal.h"

#include <unistd.h>

namespace ictag::cli {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool TerminalTakesEscapes() { return true; }

}  // namespace ictag::cli
