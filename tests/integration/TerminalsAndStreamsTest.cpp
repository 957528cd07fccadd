// `ictag` where its terminal, its standard streams and its arguments are not
// what it expects: terminals that are no reader, closed or full output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "Scratch.h"
#include "support/Pty.h"

namespace ictag {
namespace {

using test::kIctag;
using test::RunProgram;
using test::SimProcess;

TEST(Terminals, ConsolesAndTheOwnTerminalAreSkippedWithAReason) {
    struct Case {
        const char* port;
        const char* why;
    } cases[] = {
        {"/dev/tty", "はこのプログラムを動かしている端末なので使用しません"},
        {"/dev/console", "はコンソールなので使用しません"},
    };
    for (const Case& c : cases) {
        const test::Run run = RunProgram(kIctag, {"scan", "--port", c.port});
        EXPECT_EQ(run.status, 3) << c.port;
        EXPECT_EQ(run.err, test::kNoReaderLine + "（" + c.port + " " + c.why + "）\n") << c.port;
    }
}

TEST(Terminals, TheControllingTerminalNamedAsThePortIsLeftAlone) {
    int master = -1;
    char slave[128] = {};
    const pid_t child = forkpty(&master, slave, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The terminal as an operator's shell has it: canonical, echoing.
        execl(kIctag.c_str(), kIctag.c_str(), "scan", "--port", slave, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(master);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(output.find(std::string(slave) + " はこのプログラムを動かしている端末なので使用しません"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find('\x02'), std::string::npos);  // no frame went into it
}

TEST(Streams, AFailedWriteToStandardOutputIsExit2WithAMessage) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const test::ScratchDir scratch;
    const std::string image = scratch.dir_ + "/image.bin";
    std::ofstream(image, std::ios::binary) << test::ImageOf({"--url", "http://tag.example.jp/"}).out;
    const std::vector<std::string> commands[] = {
        {"--help"},
        {"image", "--url", "http://tag.example.jp/"},
        {"scan", "--port", sim.Device()},
        {"dump", "--port", sim.Device()},
        {"uid", "--port", sim.Device()},
        {"decode", image},
        {"write", "--fast", "--port", sim.Device(), "--url", "http://tag.example.jp/"},
    };
    for (const auto& command : commands) {
        std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" > /dev/full", kIctag};
        args.insert(args.end(), command.begin(), command.end());
        const test::Run run = RunProgram("/bin/bash", args);
        EXPECT_EQ(run.status, 2) << command[0];
        EXPECT_NE(run.err.find("ictag: cannot write to standard output: No space left on device"), std::string::npos)
            << command[0] << ": " << run.err;
    }
}

TEST(Streams, ClosedStandardOutputAndErrorNeverReachTheReader) {
    // A port nobody answers on, of the test's own: everything written to it
    // can be read back. With descriptors 1 and 2 closed the port would
    // otherwise become one of them and get the no-reader message.
    const test::Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    const int master = pty.master;
    const std::string& slave = pty.slave;
    const test::Run run = RunProgram("/bin/bash", {"-c", "exec \"$0\" scan --port \"$1\" >&- 2>&-", kIctag, slave});
    EXPECT_EQ(run.status, 3);
    std::string line;
    char buffer[4096];
    fcntl(master, F_SETFL, O_NONBLOCK);
    for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) line.append(buffer, static_cast<std::size_t>(n));
    EXPECT_FALSE(line.empty());                                 // the handshake went out...
    EXPECT_EQ(line.find("Ostrel"), std::string::npos) << line;  // ...and nothing else
}

TEST(Usage, AHugeBadValueIsEchoedCut) {
    const std::string huge(100 * 1024, 'x');
    const test::Run run = RunProgram(kIctag, {"image", "--format", huge});
    EXPECT_EQ(run.status, 2);
    EXPECT_LT(run.err.size(), 200u) << run.err.substr(0, 300);
    EXPECT_NE(run.err.find("(102400 bytes)"), std::string::npos) << run.err.substr(0, 300);
    EXPECT_EQ(run.err.back(), '\n');
}

}  // namespace
}  // namespace ictag
