// UTF-8, in which the core keeps every text, to and from the UTF-16 of the
// Windows API.
#pragma once

#include <string>
#include <string_view>

namespace ictag {

// Invalid UTF-8 becomes U+FFFD.
std::wstring Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view utf16);

}  // namespace ictag
