#include "platform/StandardDescriptors.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace ictag {

// A port is a HANDLE and never takes a descriptor's number here, but a
// missing standard stream makes every write to it fail: like Linux, such a
// stream goes to the null device, and what is printed there is lost as the
// parent asked.
void OpenMissingStandardDescriptors() {
    const DWORD stdHandles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) >= 0) continue;  // -1 not open, -2 no stream behind it
        const int opened = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened < 0) continue;
        if (opened != fd) {
            _dup2(opened, fd);
            _close(opened);
        }
        SetStdHandle(stdHandles[fd], reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    }
}

}  // namespace ictag
