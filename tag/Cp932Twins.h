// Characters that Windows and glibc convert to code page 932 differently,
// in one table that both builds apply before their converter, so that the
// same text gives the same bytes on a tag, whichever system wrote it.
//
// - Twins: glibc gives these the code of a look-alike, Windows has no code
//   for them (it would write '?'). Input methods on the two systems produce
//   different members of each pair. Each is mapped to the look-alike whose
//   code both converters agree on, which is the code glibc wrote for it.
// - Windows only: Windows has a code for these (a C1 control and four
//   private-use characters that stand for single bytes), glibc has none.
//   Both builds refuse them.
#pragma once

#include <cstddef>

namespace ictag {

struct Cp932Twin {
    char32_t from;
    char32_t to;
};

// Sorted by `from`.
extern const Cp932Twin kCp932Twins[];
extern const std::size_t kCp932TwinCount;

// `c`'s twin, or `c` itself.
char32_t Cp932TwinOf(char32_t c);

// True for the characters that only Windows converts.
bool IsCp932WindowsOnly(char32_t c);

}  // namespace ictag
