// Bytes as upper-case hexadecimal digits, two per byte, no separators: how
// card IDs, dumps and images are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ictag {

inline void AppendHexDigits(std::string& text, const std::uint8_t* bytes, std::size_t n) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
}

// Exactly 2n hexadecimal digits (either case) into n bytes; false, with `out`
// unchanged, for anything else.
inline bool ParseHexDigits(std::string_view text, std::uint8_t* out, std::size_t n) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    if (text.size() != 2 * n) return false;
    for (char c : text)
        if (digit(c) < 0) return false;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::uint8_t>(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
    return true;
}

inline std::string HexDigits(const std::uint8_t* bytes, std::size_t n) {
    std::string text;
    AppendHexDigits(text, bytes, n);
    return text;
}

}  // namespace ictag
