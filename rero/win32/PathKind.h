// What a path names on Windows, asked without reading it, so that a list
// is never read from a device or a pipe (which could wait for ever).
#pragma once

#include <string>

namespace ictag {

enum class PathKind { File, Folder, Device };

// A path that does not open is a File here: opening it says why.
PathKind KindOfPath(const std::string& path);

}  // namespace ictag
