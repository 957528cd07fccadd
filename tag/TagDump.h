// The text dump of a tag's 256 bytes: 16 lines, each 32 upper-case
// hexadecimal digits, two spaces and the 16 bytes as characters (0x20 to 0x7E
// as themselves, every other byte "."), ended by `lineEnd`.
#pragma once

#include <cstdint>
#include <string>

namespace ictag {

std::string FormatTagDump(const std::uint8_t* bytes /* 256 */, const char* lineEnd);

}  // namespace ictag
