// The text forms of a tag's 256 bytes: lines of kDumpLineBytes bytes, each
// ended by `lineEnd`. The hex form has 32 upper-case hexadecimal digits a
// line (what `ictag image` prints); the dump has the digits, two spaces and
// the 16 bytes as characters (0x20 to 0x7E as themselves, every other byte
// "."), what `ictag dump` prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/CardMemory.h"

namespace ictag {

inline constexpr int kDumpLineBytes = 16;
inline constexpr int kDumpLines = kTagImageSize / kDumpLineBytes;

std::string FormatTagHex(const std::uint8_t* bytes /* kTagImageSize */, const char* lineEnd);
std::string FormatTagDump(const std::uint8_t* bytes /* kTagImageSize */, const char* lineEnd);

// A tag image as a file holds it: its 256 raw bytes, or its hex form or its
// dump (line ends LF or CR LF, digits in either case), as plain ASCII, UTF-8
// with a byte order mark, or UTF-16 of either byte order with its mark.
// false with `error` set for anything else.
bool ParseTagImageInput(std::string_view input, std::uint8_t (&image)[kTagImageSize], std::string& error);

}  // namespace ictag
