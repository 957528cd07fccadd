/*
 * Asks the Windows API for the process ID, as long.
 */
#include "platform/ProcessId.h"

#include <windows.h>

namespace ictag {

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace ictag
