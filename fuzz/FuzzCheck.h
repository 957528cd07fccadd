// What every fuzz target uses: an invariant check that stops the run with a
// message (libFuzzer then saves the input), and a reference frame test that
// works on a copy, independent of the code under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(cond)                                                                        \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "invariant broken at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace ictag::fuzz {

// memcmp and memcpy that take empty ranges (whose data() may be null).
inline bool SameBytes(const void* a, const void* b, std::size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }
inline void CopyBytes(void* to, const void* from, std::size_t n) {
    if (n != 0) std::memcpy(to, from, n);
}

// True when `bytes` (what was received, nothing more) start with a whole
// frame: STX 00 cmd L data[L] ETX sum CR, all L+7 bytes among them.
inline bool StartsWithWholeFrame(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 7 || bytes[0] != 0x02 || bytes[1] != 0x00) return false;
    const std::size_t length = bytes[3];
    if (bytes.size() < length + 7) return false;
    if (bytes[4 + length] != 0x03 || bytes[6 + length] != 0x0D) return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 5 + length; ++i) sum += bytes[i];
    return bytes[5 + length] == static_cast<std::uint8_t>(sum);
}

inline bool StartsWithWholeAck(const std::vector<std::uint8_t>& bytes) {
    return StartsWithWholeFrame(bytes) && bytes[2] == 0x30;
}

}  // namespace ictag::fuzz
