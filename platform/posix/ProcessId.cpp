/*
 * Asks the POSIX system for the process ID, as long.
 */
#include "platform/ProcessId.h"

#include <unistd.h>

namespace ictag {

long CurrentProcessId() { return static_cast<long>(::getpid()); }

}  // namespace ictag
