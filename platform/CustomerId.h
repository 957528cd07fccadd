// The reader's customer ID: the reader link reads it from the reader, the
// tag image carries it. Here, below both, so that each may use it.
#pragma once

#include <cstdint>

namespace ictag {

// The reader's customer ID, in the order the reader sends it.
struct CustomerId {
    std::uint8_t bytes[2];
    bool operator==(const CustomerId&) const = default;
};

// The customer ID as four upper-case hexadecimal digits, first byte first,
// zero-terminated: how the dialog shows it and what replaces "[CI]".
struct CustomerIdText {
    char digits[5];
};
inline CustomerIdText FormatCustomerId(const CustomerId& id) {
    constexpr char kHex[] = "0123456789ABCDEF";
    return {{kHex[id.bytes[0] >> 4], kHex[id.bytes[0] & 0x0F], kHex[id.bytes[1] >> 4], kHex[id.bytes[1] & 0x0F], '\0'}};
}

}  // namespace ictag
