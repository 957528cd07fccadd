// What the end-to-end tests share beside the programs: the `ictag` under
// test, a scratch directory per test, and the image of a form as `ictag
// image` makes it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "Processes.h"
#include "platform/CardMemory.h"
#include "support/Expected.h"

namespace ictag::test {

inline const std::string kIctag = ICTAG_CLI_PATH;

// A fresh temporary directory for one test, removed with the fixture (also
// when an ASSERT ended the test early). Fixtures inherit it beside
// ::testing::Test or ::testing::TestWithParam.
struct ScratchDir {
    ScratchDir() = default;
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() { std::filesystem::remove_all(dir_); }
    // The simulated reader's card file.
    std::string Card() const { return dir_ + "/card.bin"; }
    std::string dir_ = TempDir();
};

// `ictag image` of `form`; 1234 is the simulated reader's customer ID.
inline Run ImageOf(const std::vector<std::string>& form, const char* format = "bin", const char* customerId = "1234") {
    return RunProgram(kIctag, With({"image", "--customer-id", customerId, "--format", format}, form));
}

// The card holds the image's blocks 0 to blocks-1 and zeros after them.
inline void ExpectCardHolds(const std::string& card, const std::string& image, int blocks) {
    const std::size_t taken = static_cast<std::size_t>(kTagBlockSize * blocks);
    EXPECT_EQ(card.substr(0, taken), image.substr(0, taken));
    EXPECT_EQ(card.substr(taken), std::string(kTagImageSize - taken, '\0'));
}

}  // namespace ictag::test
