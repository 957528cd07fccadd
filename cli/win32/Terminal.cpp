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

}  // namespace ictag::cli
