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
        if (r.size() > 5 && r[2] == kCardCommand && r[4] == kCardWriteBlock) blocks.push_back(r[5]);
    }
    return blocks;
}

}  // namespace ictag::test
