// The ID of this process, as the system's tools show it.
#pragma once

namespace ictag {

long CurrentProcessId();

}  // namespace ictag
