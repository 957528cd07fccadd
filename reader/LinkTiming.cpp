/*
 * Reads the fast link's settings into a LinkTiming that already holds the caller's values, so an
 * unset or empty variable leaves its fields alone. The guard is still read after a wrong fast
 * setting; when both are wrong, `error` names the guard's variable, being written last.
 */
#include "reader/LinkTiming.h"

#include <cstdlib>
#include <cstring>

#include "platform/DecimalText.h"

namespace ictag {

bool ParseFastGuard(const char* text, unsigned& ms) {
    return text != nullptr && ParseDecimal(text, kMaxFastGuardMs, ms, 4);
}

bool LinkTimingFromEnvironment(LinkTiming& timing, std::string& error) {
    bool ok = true;
    if (const char* fast = std::getenv(kFastEnvironment)) {
        // The whole text must match, so "01" is refused.
        if (std::strcmp(fast, "1") == 0 || std::strcmp(fast, "0") == 0) {
            timing.fast = *fast == '1';
        } else if (*fast != '\0') {
            error = std::string(kFastEnvironment) + " wants 1 (fast link) or 0";
            ok = false;
        }
    }
    // Empty or unset: the guard is learnt from the reader's replies.
    if (const char* guard = std::getenv(kFastGuardEnvironment); guard != nullptr && *guard != '\0') {
        if (ParseFastGuard(guard, timing.guardMs)) {
            timing.guardFixed = true;
        } else {
            error = std::string(kFastGuardEnvironment) + " wants milliseconds from 0 to " +
                    std::to_string(kMaxFastGuardMs);
            ok = false;
        }
    }
    return ok;
}

}  // namespace ictag
