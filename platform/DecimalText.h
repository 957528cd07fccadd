// Strict decimal numbers, as options, the environment and device names
// give them: digits only, no sign, no space.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

namespace ictag {

// `text` as a number from 0 to `max` of at most `maxDigits` digits (leading
// zeros count); false, with `out` unchanged, for anything else, the empty
// text included.
inline bool ParseDecimal(std::string_view text, unsigned max, unsigned& out,
                         std::size_t maxDigits = std::numeric_limits<std::size_t>::max()) {
    if (text.empty() || text.size() > maxDigits) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > max) return false;
    }
    out = static_cast<unsigned>(value);
    return true;
}

}  // namespace ictag
