#include "reader/LinkTiming.h"

#include <cstdlib>
#include <cstring>

namespace ictag {

bool ParseFastGuard(const char* text, unsigned& ms) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 4) return false;
    unsigned value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value > kMaxFastGuardMs) return false;
    ms = value;
    return true;
}

bool LinkTimingFromEnvironment(LinkTiming& timing, std::string& error) {
    bool ok = true;
    if (const char* fast = std::getenv(kFastEnvironment)) {
        if (std::strcmp(fast, "1") == 0 || std::strcmp(fast, "0") == 0) {
            timing.fast = *fast == '1';
        } else if (*fast != '\0') {
            error = std::string(kFastEnvironment) + " wants 1 (fast link) or 0";
            ok = false;
        }
    }
    if (const char* guard = std::getenv(kFastGuardEnvironment)) {
        if (!ParseFastGuard(guard, timing.guardMs)) {
            error = std::string(kFastGuardEnvironment) + " wants milliseconds from 0 to " +
                    std::to_string(kMaxFastGuardMs);
            ok = false;
        }
    }
    return ok;
}

}  // namespace ictag
