// Records: one form per card, from a file of rows.
#pragma once

#include <cstddef>
#include <string>

namespace ictag {

// The whole of the file at `path`, at most `maxBytes`; false with `error`
// set when it cannot be read or is larger.
bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error);

}  // namespace ictag
