// Every program calls this first, before it opens anything: a descriptor
// 0, 1 or 2 that the parent left closed is opened onto the null device, so
// that no port or file opened later can take its number and receive what
// is meant for standard output or standard error.
#pragma once

namespace ictag {

void OpenMissingStandardDescriptors();

}  // namespace ictag
