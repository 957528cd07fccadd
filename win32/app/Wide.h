// UTF-8, in which the core and the resource table hold their texts, and
// UTF-16, in which the window functions take them.
#pragma once

#include <string>

namespace ictag {

std::wstring Wide(const std::string& utf8);
std::wstring Wide(const char* utf8);  // nullptr: empty
std::string Utf8(const std::wstring& wide);

}  // namespace ictag
