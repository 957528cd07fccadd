// The block writes that a scripted line has carried.
#pragma once

#include <vector>

#include "reader/ReaderCommands.h"
#include "support/FakeLine.h"

namespace ictag::test {

// The block number of each block write sent, in the order sent.
inline std::vector<int> BlockWrites(const FakeLine& line) {
    std::vector<int> blocks;
    for (const auto& r : line.Requests()) {
        if (r.size() > kBlockAt && r[2] == kCardCommand && r[kFrameDataAt] == kCardWriteBlock)
            blocks.push_back(r[kBlockAt]);
    }
    return blocks;
}

}  // namespace ictag::test
