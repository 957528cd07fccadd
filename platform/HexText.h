// Bytes as upper-case hexadecimal digits, two per byte, no separators: how
// card IDs, dumps and images are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ictag {

inline void AppendHexDigits(std::string& text, const std::uint8_t* bytes, std::size_t n) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
}

inline std::string HexDigits(const std::uint8_t* bytes, std::size_t n) {
    std::string text;
    AppendHexDigits(text, bytes, n);
    return text;
}

}  // namespace ictag
