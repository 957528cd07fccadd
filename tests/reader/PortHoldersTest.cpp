// Which processes hold a port, as /proc tells: in a tree of /proc's shape,
// and on a pseudo-terminal that a child process of the test holds open.
#include "reader/posix/PortHolders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "reader/SerialCom.h"
#include "support/Pty.h"

namespace ictag {
namespace {

namespace fs = std::filesystem;

std::string Names(const PortHolders& found) {
    std::string text;
    for (const PortHolder& h : found.seen) text += std::to_string(h.pid) + " " + h.command + ";";
    return text;
}

class FakeProc : public ::testing::Test {
protected:
    FakeProc() {
        char pattern[] = "/tmp/ictag-proc-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~FakeProc() override { fs::remove_all(root); }
    // Process `pid` named `command`, with its descriptors open on `targets`.
    void Process(const std::string& pid, const char* command, const std::vector<std::string>& targets) const {
        fs::create_directories(root + "/" + pid + "/fd");
        if (command != nullptr) std::ofstream(root + "/" + pid + "/comm") << command << "\n";
        int fd = 0;
        for (const std::string& target : targets)
            fs::create_symlink(target, root + "/" + pid + "/fd/" + std::to_string(fd++));
    }
    std::string root;
};

TEST_F(FakeProc, NamesEveryOtherProcessThatHoldsTheDeviceButNotTheLinesOtherEnd) {
    Process("4711", "python3", {"/dev/null", "/dev/ttyUSB0"});
    Process("812", "minicom", {"/dev/ttyUSB0"});
    Process("900", "bash", {"/dev/ttyUSB1"});                          // another port
    Process("77", "ictag", {"/dev/ttyUSB0"});                          // this program
    Process("300", nullptr, {"/dev/ttyUSB0"});                         // its name not readable
    Process("5000", "ictag-reader-sim", {"/dev/ptmx", "/dev/pts/4"});  // a pseudo-terminal's master side
    Process("5001", "cat", {"/dev/pts/4"});
    Process("self", "ictag", {"/dev/ttyUSB0"});  // not a process number
    fs::create_directories(root + "/6000");      // no descriptors to look at (a kernel thread)

    EXPECT_EQ(Names(FindPortHolders("/dev/ttyUSB0", 77, root)), "300 ?;812 minicom;4711 python3;");
    EXPECT_EQ(Names(FindPortHolders("/dev/pts/4", 77, root)), "5001 cat;");
    EXPECT_EQ(Names(FindPortHolders("/dev/ttyS0", 77, root)), "");
    EXPECT_EQ(FindPortHolders("/dev/ttyUSB0", 77, root + "/none").seen.size(), 0u);
}

TEST(PortHolders, AnOpenPortNamesTheChildThatHoldsItToo) {
    // The port is in exclusive mode while it is open: only root opens it again.
    if (getuid() != 0) GTEST_SKIP() << "only root opens a port in exclusive mode";
    const test::Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    char pattern[] = "/tmp/ictag-locks-XXXXXX";
    const std::string locks = mkdtemp(pattern);
    setenv(kLockDirEnvironment, locks.c_str(), 1);

    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    EXPECT_EQ(port.OtherHolders().holders.size(), 0u);  // the test holds the master side: the line's other end

    // A child that opens the line before it sleeps; it shows once it runs as sleep.
    const pid_t child = fork();
    if (child == 0) {
        close(pty.master);  // else it is the line's other end
        const int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) _exit(1);
        execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(1);
    }
    LineHolders found;
    for (int i = 0; i < 500 && (found.holders.empty() || found.holders[0].command != "sleep"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        found = port.OtherHolders();
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(found.device, fs::canonical(pty.slave).string());
    ASSERT_EQ(found.holders.size(), 1u);
    EXPECT_EQ(found.holders[0].pid, child);
    EXPECT_EQ(found.holders[0].command, "sleep");

    port.Close();
    EXPECT_EQ(port.OtherHolders().holders.size(), 0u);
    fs::remove_all(locks);
    unsetenv(kLockDirEnvironment);
}

}  // namespace
}  // namespace ictag
