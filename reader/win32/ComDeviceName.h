// The Windows device name of a serial port.
#pragma once

#include <string>

namespace ictag {

// "COM12" becomes \\.\COM12; a name that already begins with a backslash
// stays as it is. `port` is UTF-8.
std::wstring ComDeviceName(const std::string& port);

}  // namespace ictag
