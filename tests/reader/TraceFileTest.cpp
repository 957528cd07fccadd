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

#ifndef _WIN32
#include <unistd.h>
#endif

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

#ifndef _WIN32
// A trace holds every byte sent to the cards: its owner's alone, also when
// the file was there before with a wider mode, and never through a link
// that another user planted in a folder that others can write.
TEST_F(TraceFileTest, ATraceIsItsOwnersAloneAndNoOtherUsersLinkIsFollowed) {
    const std::string old = Utf8Path(u8"old-trace.txt");
    std::ofstream(old) << "earlier\n";
    fs::permissions(old, fs::perms(0644));
    {
        TraceFile file;
        std::string error;
        ASSERT_TRUE(file.Open(old.c_str(), clock_, error)) << error;
    }
    EXPECT_EQ(fs::status(old).permissions() & fs::perms::mask, fs::perms(0600));

    if (geteuid() != 0) GTEST_SKIP() << "making a link of another user takes root";
    fs::permissions(dir_, fs::perms(01777));  // as /tmp
    const std::string target = Utf8Path(u8"victim.txt");
    std::ofstream(target) << "keep\n";
    const std::string link = Utf8Path(u8"planted.txt");
    fs::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
    TraceFile file;
    std::string error;
    EXPECT_FALSE(file.Open(link.c_str(), clock_, error));
    EXPECT_EQ(error, "cannot write the trace to " + link +
                         ": a symbolic link of another user in a folder that others can write, which is not followed");
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep\n");
    // The same link of the folder's owner is followed.
    ASSERT_EQ(lchown(link.c_str(), 0, 0), 0);
    EXPECT_TRUE(file.Open(link.c_str(), clock_, error)) << error;
}
#endif

}  // namespace
}  // namespace ictag
