// `ictag` ended by a signal in the middle of a command: its exit status and
// last words, what the card holds, and a port that the next program can use
// at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Scratch.h"

namespace ictag {
namespace {

// `text` holds `before`, a decimal number and `after`, in a row; the number
// in `number` when it is wanted.
bool SaysNumberBetween(const std::string& text, const std::string& before, const std::string& after,
                       int* number = nullptr) {
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        const std::size_t digits = at + before.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end == digits || text.compare(end, after.size(), after) != 0) continue;
        if (number) *number = std::atoi(text.substr(digits, end - digits).c_str());
        return true;
    }
    return false;
}

using test::kIctag;
using test::ReadFile;
using test::RunProgram;
using test::SimProcess;
using test::With;

const std::vector<std::string> kForm = {"--url", "http://t.example.jp/D/?CI=[CI]", "--popup", "ABC"};

// The port is free for the next program: it opens, and not in exclusive mode.
void ExpectNotExclusive(const std::string& device, const char* what = "") {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << what;
    int exclusive = 1;
    EXPECT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0) << what;
    EXPECT_EQ(exclusive, 0) << what;
    close(fd);
}

int LineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class Signals : public ::testing::Test, protected test::ScratchDir {
protected:
    void SetUp() override { std::filesystem::create_directory(LockDir()); }
    std::string LockDir() const { return dir_ + "/locks"; }
};

TEST_F(Signals, AStoppedWriteSaysHowFarItGotAndGivesThePortBack) {
    struct Case {
        int signal;
        const char* name;
        int status;
    } cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};
    const test::Run image = test::ImageOf(kForm);
    ASSERT_EQ(image.status, 0);
    for (const Case& c : cases) {
        std::filesystem::remove(Card());
        SimProcess sim({"--card", Card()});
        ASSERT_FALSE(sim.Device().empty());
        const std::vector<std::pair<std::string, std::string>> env = {{"ICTAG_LOCK_DIR", LockDir()}};
        termios before{};
        {
            const int fd = open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(tcgetattr(fd, &before), 0);
            close(fd);
        }
        // Stopped once the card holds block 10.
        const std::string block10 = image.out.substr(40, 4);
        const test::Run run = test::RunProgramStopped(
            kIctag, With({"write", "--port", sim.Device()}, kForm), env, c.signal, [&] {
                const std::string card = ReadFile(Card());
                return card.size() == 256 && card.compare(40, 4, block10) == 0;
            });
        EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
        int acknowledged = 0;
        ASSERT_TRUE(SaysNumberBetween(run.err,
                                      "ictag write: " + std::string(c.name) +
                                          " で停止しました（カードへの書き込み中、受け付けられたブロック ",
                                      " / 64。カードには途中までの書き込みが残っています）\n", &acknowledged))
            << c.name << ": " << run.err;
        EXPECT_GE(acknowledged, 10) << c.name;  // block 10 was on the card before the signal

        // The card holds the acknowledged blocks (and perhaps the one that
        // was under way), nothing after them.
        const std::string card = ReadFile(Card());
        ASSERT_EQ(card.size(), 256u) << c.name;
        EXPECT_EQ(card.substr(0, 4 * acknowledged), image.out.substr(0, 4 * acknowledged)) << c.name;
        EXPECT_EQ(card.substr(4 * (acknowledged + 1)), std::string(256 - 4 * (acknowledged + 1), '\0')) << c.name;

        // The port as it was: no exclusive mode, its own line settings, no lock file.
        ASSERT_NO_FATAL_FAILURE(ExpectNotExclusive(sim.Device(), c.name));
        const int fd = open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios after{};
        ASSERT_EQ(tcgetattr(fd, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag) << c.name;
        EXPECT_EQ(after.c_cflag, before.c_cflag) << c.name;
        close(fd);
        EXPECT_TRUE(std::filesystem::is_empty(LockDir())) << c.name;
        EXPECT_EQ(RunProgram(kIctag, {"uid", "--port", sim.Device()}, env).status, 0) << c.name;
    }
}

TEST_F(Signals, AStoppedDumpSaysWhichRead) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    // Stopped once the trace holds the handshake, the poll and two reads.
    const std::string trace = dir_ + "/trace";
    const test::Run run = test::RunProgramStopped(kIctag, {"dump", "--port", sim.Device(), "--trace", trace}, {},
                                                  SIGTERM, [&] { return LineCount(ReadFile(trace)) >= 7; });
    EXPECT_EQ(run.status, 143);
    EXPECT_TRUE(SaysNumberBetween(run.err, "ictag dump: SIGTERM で停止しました（カードの読み取り中、読み取り ",
                                  " / 16 回済み）\n"))
        << run.err;
    EXPECT_EQ(run.out, "");
}

#ifdef ICTAG_DIALOG_PATH
TEST_F(Signals, TheDialogEndedFromOutsideGivesThePortBack) {
    struct Case {
        int signal;
        int status;
    } cases[] = {{SIGTERM, 143}, {SIGHUP, 129}};
    for (const Case& c : cases) {
        SimProcess sim;
        ASSERT_FALSE(sim.Device().empty());
        // Stopped once it has found the reader and waits for the operator:
        // the handshake's last reply is in its trace (written when the
        // exchange has ended), and it sleeps, which it does then only in its
        // event loop, after it has taken the reader as found.
        const std::string trace = dir_ + "/trace";
        std::filesystem::remove(trace);
        const test::Run run = test::RunProgramStopped(
            ICTAG_DIALOG_PATH, {},
            {{"ICTAG_PORTS", sim.Device()},
             {"ICTAG_LOCK_DIR", LockDir()},
             {"QT_QPA_PLATFORM", "offscreen"},
             {"ICTAG_TRACE", trace}},
            c.signal, [&](pid_t pid) {
                return ReadFile(trace).find("> 02 00 7F 01 01 03 86 0D < 02 00 30 00 03 35 0D") != std::string::npos &&
                       test::Sleeping(pid);
            });
        EXPECT_EQ(run.status, c.status) << run.err;
        // It had found the reader and held its port.
        EXPECT_NE(ReadFile(dir_ + "/trace").find("> 02 00 7F 01 01 03 86 0D < 02 00 30 00 03 35 0D"),
                  std::string::npos);
        EXPECT_NE(run.err.find("ictag-dirora: SIG"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(" で停止しました（リーダーが見つかった後）"), std::string::npos) << run.err;
        EXPECT_TRUE(std::filesystem::is_empty(LockDir()));
        ASSERT_NO_FATAL_FAILURE(ExpectNotExclusive(sim.Device()));
    }
}
#endif

}  // namespace
}  // namespace ictag
