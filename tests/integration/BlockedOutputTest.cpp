// `ictag write` whose output nobody takes: standard output, standard error,
// the log or the trace a pipe that nobody reads (kept full by the test), or
// standard output a pipe that its reader closed. A stop signal must end the
// command all the same, with its summary said where it can be, the card
// under way logged and the port given back; a closed pipe ends a run.
// Real time: a write that blocks in the kernel, and the signal that must
// interrupt it, are the point.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "Scratch.h"

namespace ictag {
namespace {

using test::kIctag;
using test::ReadFile;
using test::SimProcess;
using test::With;

const std::vector<std::string> kForm = {"--url", "http://t.example.jp/", "--popup", "ABC"};

// Waits up to 30 s for `done`; false when it never came.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A pipe that nobody reads, full but for `room` bytes of its last page: the
// write that does not fit there waits for ever. Its read end stays open
// (with the test) so that the writer never sees a closed pipe.
struct FullPipe {
    explicit FullPipe(int room = 0) {
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        const std::string page(4096, 'x');
        while (write(fds[1], page.data(), page.size()) > 0) {
        }
        if (room > 0) {  // one page read frees a slot; all of it but `room` filled again
            std::string out(4096, '\0');
            (void)!read(fds[0], out.data(), out.size());
            (void)!write(fds[1], page.data(), page.size() - static_cast<std::size_t>(room));
        }
        fcntl(fds[1], F_SETFL, 0);
    }
    ~FullPipe() {
        for (int fd : fds)
            if (fd >= 0) close(fd);
    }
    int fds[2] = {-1, -1};
};

// `pid` waits in a write to a pipe (the kernel's name for the wait says so).
bool WaitsInPipeWrite(pid_t pid) {
    const std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
    return wchan.find("pipe_write") != std::string::npos;
}

struct Started {
    pid_t pid = -1;
    // Waits at most 20 s for the end: the exit status, -1 when it had to be killed.
    int Wait() {
        int wstatus = 0;
        for (int i = 0; i < 2000; ++i) {
            if (waitpid(pid, &wstatus, WNOHANG) == pid) return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
};

// `ictag ARGS` with standard output and error on `out` and `err`, and `extra`
// as descriptor 9 (for /proc/self/fd/9) when it is not -1.
Started Start(const std::vector<std::string>& args, const std::string& lockDir, int out, int err, int extra = -1) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(kIctag.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Started started;
    started.pid = fork();
    if (started.pid == 0) {
        for (const char* name : {"ICTAG_PORTS", "ICTAG_TRACE", "ICTAG_FAST", "ICTAG_FAST_GUARD_MS"}) unsetenv(name);
        setenv("ICTAG_LOCK_DIR", lockDir.c_str(), 1);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (extra >= 0) dup2(extra, 9);
        execv(kIctag.c_str(), argv.data());
        _exit(127);
    }
    return started;
}

class BlockedOutput : public ::testing::Test, protected test::ScratchDir {
protected:
    void SetUp() override {
        std::filesystem::create_directory(LockDir());
        std::filesystem::create_directory(dir_ + "/cards");
    }
    std::string LockDir() const { return dir_ + "/locks"; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // The log's lines after its header.
    // The log's outcome lines (a card's started line before its first block left out).
    std::string LogRows() const {
        const std::string log = ReadFile(Path("log.csv"));
        std::string rows;
        for (std::size_t at = log.find('\n'); at != std::string::npos && at + 1 < log.size();) {
            const std::size_t end = log.find('\n', at + 1);
            const std::string line = log.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
            if (line.find(",started,") == std::string::npos) rows += line;
            at = end;
        }
        return rows;
    }
    int OpenFile(const std::string& name) const {
        return open(Path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
};

TEST_F(BlockedOutput, AStopSignalEndsACommandWhoseOutputNobodyReads) {
    enum Blocked { kOut, kErr, kBoth, kLog, kTrace };
    struct Case {
        const char* what;
        Blocked blocked;
        std::vector<std::string> options;  // besides the form and the port
        int room;                          // what the pipe takes before it blocks
        const char* loggedFirst;           // the card that must be in the log before the signal; nullptr: none
        int signal;
        int status;
        std::vector<std::string> err;  // what standard error holds, in this order
        std::vector<std::string> out;
        int logged;  // the log's lines (the cards under way)
    } cases[] = {
        {"a run's standard output",
         kOut,
         {"--repeat", "3", "--log", "log.csv"},
         0,
         "0000000000000001",
         SIGINT,
         2,
         {"cards: 1 written, 0 failed attempts, 0 retried, 0 not verified, 2 not reached (stopped)\n",
          "ictag: cannot write to standard output: it took nothing for 1000 ms after the stop (nobody reads it)\n"},
         {},
         1},
        {"a run's standard error, as the run waits for a card that never comes",
         kErr,
         {"--repeat", "3", "--log", "log.csv"},
         0,
         "0000000000000002",
         SIGTERM,
         5,
         {},
         {"card 1 0000000000000001 written\n", "card 2 0000000000000002 written\n",
          "cards: 2 written, 0 failed attempts, 0 retried, 0 not verified, 1 not reached (stopped)\n"},
         2},
        {"a run's log (a FIFO whose reader stopped after three lines)",
         kLog,
         {"--repeat", "3", "--log", "/proc/self/fd/9"},
         // The header and card 1's two lines (about 390 bytes) and card 2's
         // first (about 155) fit; its outcome line does not.
         625,
         nullptr,
         SIGINT,
         3,
         {"ictag write: cannot write to /proc/self/fd/9: it took nothing until the stop signal (nobody reads it); "
          "the run stops here\n"},
         {"card 1 0000000000000001 written\n", "card 2 0000000000000002 written\n",
          "cards: 2 written, 0 failed attempts, 0 retried, 0 not verified, 1 not reached\n"},
         0},
        {"a run's trace",
         kTrace,
         {"--repeat", "3", "--log", "log.csv", "--trace", "/proc/self/fd/9"},
         3000,
         nullptr,
         SIGINT,
         0,
         {"ictag write: warning: cannot write the trace to /proc/self/fd/9: nobody reads it; the trace stops here\n",
          "ictag write: このカードの後で停止します"},
         {"card 1 0000000000000001 written\n",
          "cards: 1 written, 0 failed attempts, 0 retried, 0 not verified, 2 not reached (stopped)\n"},
         1},
        {"one card's standard output",
         kOut,
         {"--log", "log.csv"},
         0,
         "0000000000000001",
         SIGINT,
         130,
         {"ictag write: SIGINT で停止しました（カードへの書き込み中、受け付けられたブロック 64 / 64）\n"},
         {},
         1},
        {"one card's standard output and error, the same pipe",
         kBoth,
         {"--log", "log.csv"},
         0,
         "0000000000000001",
         SIGHUP,
         5,
         {},
         {},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Path("cards"));
        std::filesystem::create_directory(Path("cards"));
        std::filesystem::remove(Path("log.csv"));
        SimProcess sim({"--stack", "2", "--card-dir", Path("cards")});
        ASSERT_FALSE(sim.Device().empty());
        FullPipe pipe(c.room);
        ASSERT_GE(pipe.fds[1], 0);
        const int out = c.blocked == kOut || c.blocked == kBoth ? dup(pipe.fds[1]) : OpenFile("out");
        const int err = c.blocked == kErr || c.blocked == kBoth ? dup(pipe.fds[1]) : OpenFile("err");
        const int extra = c.blocked == kLog || c.blocked == kTrace ? pipe.fds[1] : -1;
        std::vector<std::string> args = With({"write", "--fast", "--port", sim.Device()}, kForm);
        for (std::string option : c.options) args.push_back(option == "log.csv" ? Path(option) : option);
        Started run = Start(args, LockDir(), out, err, extra);
        close(out);
        close(err);
        ASSERT_GT(run.pid, 0);
        // Where the test wants it, and waiting in a write to the pipe (standard
        // error is written to only once the stop is heard).
        ASSERT_TRUE(WaitFor([&] {
            return (c.loggedFirst == nullptr || LogRows().find(c.loggedFirst) != std::string::npos) &&
                   (c.blocked == kErr || WaitsInPipeWrite(run.pid));
        }));
        kill(run.pid, c.signal);
        EXPECT_EQ(run.Wait(), c.status);

        const std::string said = ReadFile(Path("err"));
        std::size_t at = 0;
        for (const std::string& line : c.err) {
            at = said.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\nin:\n" << said;
        }
        if (c.blocked != kOut && c.blocked != kBoth) {
            std::string printed;
            for (const std::string& line : c.out) printed += line;
            EXPECT_EQ(ReadFile(Path("out")), printed);
        }
        const std::string rows = LogRows();
        EXPECT_EQ(static_cast<int>(std::count(rows.begin(), rows.end(), '\n')), c.logged) << rows;
        if (c.logged > 0) {
            EXPECT_NE(rows.find(",written,"), std::string::npos) << rows;
        }
        // The port given back: no lock file, and the next command finds the reader.
        EXPECT_TRUE(std::filesystem::is_empty(LockDir()));
        EXPECT_EQ(test::RunProgram(kIctag, {"scan", "--port", sim.Device()}, {{"ICTAG_LOCK_DIR", LockDir()}}).status,
                  0);
    }
}

TEST_F(BlockedOutput, AClosedStandardOutputEndsARunAfterTheCardUnderWay) {
    SimProcess sim({"--stack", "4", "--card-dir", Path("cards")});
    ASSERT_FALSE(sim.Device().empty());
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    const int err = OpenFile("err");
    Started run = Start(
        With({"write", "--fast", "--port", sim.Device(), "--repeat", "4", "--log", Path("log.csv")}, kForm), LockDir(),
        fds[1], err);
    close(fds[1]);
    close(err);
    // The first card's line is read; then the reader goes, as `head -n 1` does.
    std::string first;
    for (char c = 0; c != '\n' && read(fds[0], &c, 1) == 1;) first += c;
    close(fds[0]);
    EXPECT_EQ(first, "card 1 0000000000000001 written\n");
    EXPECT_EQ(run.Wait(), 2);
    // The card whose line found the pipe closed was written and logged; no
    // card after it was touched.
    EXPECT_EQ(ReadFile(Path("err")),
              "cards: 2 written, 0 failed attempts, 0 retried, 0 not verified, 2 not reached (stopped)\n"
              "ictag: cannot write to standard output: Broken pipe\n");
    const std::string rows = LogRows();
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << rows;
    EXPECT_TRUE(std::filesystem::is_empty(LockDir()));
    EXPECT_EQ(test::RunProgram(kIctag, {"scan", "--port", sim.Device()}, {{"ICTAG_LOCK_DIR", LockDir()}}).status, 0);
}

}  // namespace
}  // namespace ictag
