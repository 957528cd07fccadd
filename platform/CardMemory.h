// The card's memory: 256 bytes in 64 blocks of 4, block n holding bytes 4n
// to 4n+3. The tag image fills it, the reader's block commands carry its
// blocks, the simulated reader keeps one. Here, below all of them.
#pragma once

namespace ictag {

inline constexpr int kTagImageSize = 256;
inline constexpr int kTagBlockSize = 4;
inline constexpr int kTagBlockCount = kTagImageSize / kTagBlockSize;

}  // namespace ictag
