#include "platform/Environment.h"

#include <cstdlib>

namespace ictag {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::FILE* OpenUtf8File(const char* path, const char* mode) { return std::fopen(path, mode); }

}  // namespace ictag
