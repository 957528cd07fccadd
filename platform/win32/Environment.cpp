#include "platform/Environment.h"

#include <cstdlib>

#include "platform/win32/Utf16.h"

namespace ictag {

std::string EnvironmentValue(const char* name) {
    const wchar_t* value = _wgetenv(Utf8ToUtf16(name).c_str());
    return value ? Utf16ToUtf8(value) : "";
}

std::FILE* OpenUtf8File(const char* path, const char* mode) {
    return _wfopen(Utf8ToUtf16(path).c_str(), Utf8ToUtf16(mode).c_str());
}

}  // namespace ictag
