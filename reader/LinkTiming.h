// How the link decides that a reply has ended. Faithful (the default): only
// when the line has been silent for one read time-out, or 256 bytes have
// come. Fast (opt-in, for readers known to answer one frame per request):
// also as soon as the bytes received start with a whole frame and the line
// then stays silent for the guard time. The guard is learnt from the
// reader's own replies unless it was given (then it is fixed).
#pragma once

#include <string>

#include "reader/SerialLine.h"

namespace ictag {
// The silence after a whole frame that ends a fast exchange, until the
// reader's replies have shown how long it needs to be (and always, when the
// guard is given).
inline constexpr unsigned kDefaultFastGuardMs = 20;
// The shortest guard the link learns: the resolution of its waits.
inline constexpr unsigned kGuardResolutionMs = 1;
// A longer guard than the read time-out would make fast mode the slower one.
inline constexpr unsigned kMaxFastGuardMs = kReadTimeoutMs;

// Fast mode for any program: "1" on; unset, "" or "0" off.
inline constexpr const char* kFastEnvironment = "ICTAG_FAST";
// The guard time in milliseconds.
inline constexpr const char* kFastGuardEnvironment = "ICTAG_FAST_GUARD_MS";

struct LinkTiming {
    bool fast = false;
    unsigned guardMs = kDefaultFastGuardMs;
    // The guard was given (--fast-guard, ICTAG_FAST_GUARD_MS): it is used as
    // it is, never learnt.
    bool guardFixed = false;
};

// A guard time: decimal digits, 0 to kMaxFastGuardMs.
bool ParseFastGuard(const char* text, unsigned& ms);

// Fast mode and its guard from the environment, where it sets them (ICTAG_FAST
// 1 or 0; unset or "" keeps `timing.fast` as given, the operator's remembered
// choice in a dialog). false when a variable holds something else, with
// `error` naming it and `timing` keeping what was valid.
bool LinkTimingFromEnvironment(LinkTiming& timing, std::string& error);

}  // namespace ictag
