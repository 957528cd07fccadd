#include "cli/Terminal.h"

#include <io.h>
#include <windows.h>

namespace ictag::cli {

// A console, not merely a character device: _isatty() is true for NUL too.
bool IsTerminal(int fd) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

// The mode as the console has it now, not as it was asked for.
bool TerminalTakesEscapes() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0 &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace ictag::cli
