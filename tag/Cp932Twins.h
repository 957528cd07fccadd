// Characters that Windows and glibc convert to code page 932 differently.
// glibc gives each the code of a look-alike twin; Windows has no code for
// it and would write '?'. Input methods on the two systems produce
// different members of each pair, so both builds map these characters to
// their twins before converting, and write the same bytes.
#pragma once

#include <cstddef>

namespace ictag {

struct Cp932Twin {
    char32_t from;
    char32_t to;  // converts to the same bytes on both systems
};

// The table, sorted by `from`.
extern const Cp932Twin kCp932Twins[];
extern const std::size_t kCp932TwinCount;

// `c`'s twin, or `c` itself.
char32_t Cp932TwinOf(char32_t c);

}  // namespace ictag
