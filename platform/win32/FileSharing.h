// Whether a file is held open by another program on Windows.
#pragma once

#include <string>

namespace ictag {

// Another program has `path` (UTF-8) open without sharing it for writing, as
// a spreadsheet holds the CSV it shows. The C runtime says only "permission
// denied" then, which a read-only file says too, so the file is asked for
// again with every kind of sharing and the system's reason looked at.
bool HeldByAnotherProgram(const std::string& path);

}  // namespace ictag
