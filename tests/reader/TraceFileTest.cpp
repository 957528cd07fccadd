// The trace file that the programs open from a path: no path is no trace,
// a path that cannot be written says why, and the name is UTF-8 on every
// platform.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "reader/LineTrace.h"
#include "support/VirtualClock.h"

namespace ictag {
namespace {

namespace fs = std::filesystem;

class TraceFileTest : public ::testing::Test {
protected:
    TraceFileTest() : dir_(fs::temp_directory_path() / ("ictag-trace-" + std::to_string(std::random_device()()))) {
        fs::create_directory(dir_);
    }
    ~TraceFileTest() override { fs::remove_all(dir_); }

    // `name` (UTF-8) in the test's directory, as the UTF-8 path the programs pass.
    std::string Utf8Path(const std::u8string& name) const {
        const std::u8string path = (dir_ / name).u8string();
        return std::string(path.begin(), path.end());
    }

    fs::path dir_;
    test::VirtualClock clock_;
};

TEST_F(TraceFileTest, NoPathIsNoTrace) {
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        TraceFile file;
        std::string error;
        EXPECT_TRUE(file.Open(path, clock_, error));
        EXPECT_EQ(file.Trace(), nullptr);
        EXPECT_EQ(error, "");
    }
}

TEST_F(TraceFileTest, APathThatCannotBeWrittenSaysWhy) {
    const std::string path = Utf8Path(u8"missing/trace.txt");
    TraceFile file;
    std::string error;
    EXPECT_FALSE(file.Open(path.c_str(), clock_, error));
    EXPECT_EQ(file.Trace(), nullptr);
    EXPECT_EQ(error, "cannot write the trace to " + path + ": " + std::strerror(ENOENT));
}

TEST_F(TraceFileTest, TheTraceGoesToTheFileOfTheUtf8Name) {
    const std::u8string name = u8"トレース.txt";
    {
        TraceFile file;
        std::string error;
        ASSERT_TRUE(file.Open(Utf8Path(name).c_str(), clock_, error)) << error;
        ASSERT_NE(file.Trace(), nullptr);
        clock_.Advance(40);  // times count from the open
        file.Trace()->Begin();
        const std::uint8_t dropped[] = {0x55};
        file.Trace()->Dropped(dropped, 1, 1, ExchangeEnd::Silence);
    }
    std::ifstream in(dir_ / name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "40 ms ~ 55 (dropped; silence)\n");
}

}  // namespace
}  // namespace ictag
