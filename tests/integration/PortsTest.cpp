// Ports and files that cannot hang the programs or make them say what is not
// so: another program that changes the line's settings or reads from it
// mid-write, lock files planted or left behind, a reader that goes away in
// the middle of a run and comes back (or another comes), paths that are no
// port, a trace that cannot be written. Real pseudo-terminals, real time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Scratch.h"
#include "reader/SerialCom.h"
#include "support/Pty.h"

namespace ictag {
namespace {

namespace fs = std::filesystem;
using test::kIctag;
using test::ReadFile;
using test::RunProgram;
using test::SimProcess;
using test::With;

const std::vector<std::string> kForm = {"--url", "http://t.example.jp/D/?CI=[CI]", "--popup", "ABC"};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Ports : public ::testing::Test, protected test::ScratchDir {
protected:
    void SetUp() override { fs::create_directory(LockDir()); }
    std::string LockDir() const { return dir_ + "/locks"; }
    std::vector<std::pair<std::string, std::string>> Env() const { return {{"ICTAG_LOCK_DIR", LockDir()}}; }
    // The lock file's name for /dev/pts/N.
    std::string LockOf(const std::string& device) const {
        std::string name = device.substr(5);
        for (char& c : name)
            if (c == '/') c = '_';
        return LockDir() + "/LCK.." + name;
    }
};

// Another program (as root may) opens the reader's port mid-write and sets
// it up its own way, VMIN 1 and canonical input, as socat, screen and
// minicom do: the settings are put back at the next request and the card is
// written whole. One that also reads from the port takes replies away: the
// write ends in its time-outs, never waits without end.
TEST_F(Ports, AnotherProgramThatChangesTheLineOrReadsFromItMidWriteCannotHoldTheWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can open a port held in exclusive mode";
    const test::Run image = test::ImageOf(kForm);
    ASSERT_EQ(image.status, 0);
    for (const bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "it reads" : "it only changes the settings");
        fs::remove(Card());
        SimProcess sim({"--card", Card()});
        ASSERT_FALSE(sim.Device().empty());
        std::atomic<bool> done{false};
        std::thread other([&] {
            // Past discovery, into the blocks: the card holds the first one.
            test::WaitUntil([&] {
                const std::string card = ReadFile(Card());
                return card.size() == 256 && card.compare(0, 4, image.out, 0, 4) == 0;
            });
            const int fd = open(sim.Device().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            if (fd < 0) return;
            termios t{};
            tcgetattr(fd, &t);
            t.c_lflag |= ICANON;
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            tcsetattr(fd, TCSANOW, &t);
            const auto start = std::chrono::steady_clock::now();
            while (reads && !done && SecondsSince(start) < 1.5) {
                char byte;
                t.c_lflag &= ~ICANON;  // raw, as a terminal program reads
                tcsetattr(fd, TCSANOW, &t);
                (void)!read(fd, &byte, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            close(fd);
        });
        const auto start = std::chrono::steady_clock::now();
        const test::Run run = RunProgram(kIctag, With({"write", "--fast", "--port", sim.Device()}, kForm), Env(), 60);
        done = true;
        other.join();
        const double seconds = SecondsSince(start);
        if (reads) {
            EXPECT_TRUE(run.status == 0 || run.status == 3) << run.status << ": " << run.err;
            EXPECT_LT(seconds, 20.0);
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadFile(Card()), image.out);
        }
    }
}

// The race behind a write that hung for ever: poll() says a byte is there,
// another reader of the line (VMIN 1, as it set) takes it, and our read()
// finds nothing. The read waits on in poll() to its time-out instead of in
// read(); the next request puts the line's settings back.
TEST(PortRace, AByteTakenByAnotherReaderEndsTheReadInItsTimeOut) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can open a port held in exclusive mode";
    const test::Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    ASSERT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Done);
    ASSERT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), LineResult::Done);
    struct Other {
        int fd = -1;
        int taken = 0;
    } other;
    other.fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other.fd, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(other.fd, &t), 0);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_lflag |= ICANON;
    ASSERT_EQ(tcsetattr(other.fd, TCSANOW, &t), 0);
    t.c_lflag &= ~ICANON;
    ASSERT_EQ(tcsetattr(other.fd, TCSANOW, &t), 0);
    port.onSystemCallContext = &other;
    port.onSystemCall = [](const char* what, void* context) {
        auto& o = *static_cast<Other*>(context);
        char byte;
        if (std::string(what) == "polled" && read(o.fd, &byte, 1) == 1) ++o.taken;
    };
    ASSERT_EQ(write(pty.master, "A", 1), 1);
    std::uint8_t byte = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(port.ReadByte(byte), LineResult::Done);
    EXPECT_LT(SecondsSince(start), 2.0);  // its 200 ms, with room for a loaded machine
    EXPECT_EQ(other.taken, 1);
    EXPECT_FALSE(port.HungUp());

    // The next request puts our settings back.
    port.onSystemCall = nullptr;
    t.c_lflag |= ICANON;
    ASSERT_EQ(tcsetattr(other.fd, TCSANOW, &t), 0);
    port.BeforeRequest();
    termios now{};
    ASSERT_EQ(tcgetattr(other.fd, &now), 0);
    EXPECT_EQ(now.c_lflag & ICANON, 0u);
    EXPECT_EQ(now.c_cc[VMIN], 0);
    close(other.fd);
}

// A line that takes no more bytes (nobody reads the other end, or flow
// control another program turned on): a write gives up after its time-out.
TEST(PortRace, AWriteToALineThatTakesNoMoreEndsInItsTimeOut) {
    const test::Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    ASSERT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Done);
    int written = 0;
    auto start = std::chrono::steady_clock::now();
    while (written < (1 << 22) && port.WriteByte('x') == LineResult::Done) {
        ++written;
        start = std::chrono::steady_clock::now();
    }
    const double seconds = SecondsSince(start);
    EXPECT_LT(written, 1 << 22);  // the line filled up
    EXPECT_GE(seconds, kWriteTimeoutMs / 1000.0 - 0.05);
    EXPECT_LT(seconds, kWriteTimeoutMs / 1000.0 + 2.0);
    EXPECT_FALSE(port.HungUp());
}

// A FIFO, a link or a directory planted where the lock file goes cannot
// hold the scan: it is named, and the scan ends at once.
TEST_F(Ports, ALockFileThatIsNoRegularFileIsNamedAndCannotHoldTheScan) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const std::string lock = LockOf(sim.Device());
    struct Case {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"a FIFO", [&] { mkfifo(lock.c_str(), 0666); }},
        {"a link", [&] { fs::create_symlink("/dev/null", lock); }},
        {"a directory", [&] { fs::create_directory(lock); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const auto start = std::chrono::steady_clock::now();
        const test::Run run = RunProgram(kIctag, {"scan", "--port", sim.Device()}, Env(), 20);
        EXPECT_LT(SecondsSince(start), 10.0);
        EXPECT_EQ(run.status, 3);
        EXPECT_NE(run.err.find("（" + sim.Device() + " のロックファイル " + lock + " は通常のファイルではありません）"),
                  std::string::npos)
            << run.err;
        fs::remove_all(lock);
    }
    EXPECT_EQ(RunProgram(kIctag, {"scan", "--port", sim.Device()}, Env()).status, 0);
}

// minicom and cu name their lock after the path they were given (a link
// under /dev/serial/by-id, say): a live one keeps us out, with its PID.
TEST_F(Ports, ALockNamedAfterTheLinkGivenIsSeenAndItsHolderNamed) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const std::string link = dir_ + "/usb-Ostrel_Reader-if00";
    fs::create_symlink(sim.Device(), link);
    std::ofstream(LockDir() + "/LCK..usb-Ostrel_Reader-if00") << "      " << getpid() << "\n";
    const test::Run run = RunProgram(kIctag, {"scan", "--port", link}, Env());
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.err.find("（" + link + " は別のプログラムが使用中です（PID " + std::to_string(getpid()) + "））"),
              std::string::npos)
        << run.err;
    fs::remove(LockDir() + "/LCK..usb-Ostrel_Reader-if00");
    EXPECT_EQ(RunProgram(kIctag, {"scan", "--port", link}, Env()).status, 0);
}

// After kill -9 the lock file names a dead process and (on a
// pseudo-terminal) the exclusive mode stays: the lock is removed and the
// mode told as one that nobody holds. A live ictag holding the port is
// named by its PID.
TEST_F(Ports, StaleAndBusyAreToldApart) {
    SimProcess sim({"--card", Card()});
    ASSERT_FALSE(sim.Device().empty());
    {
        test::BackgroundProgram run(kIctag, With({"write", "--repeat", "0", "--port", sim.Device()}, kForm), Env());
        for (int i = 0; i < 100 && !fs::exists(LockOf(sim.Device())); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(LockOf(sim.Device())));
        const long holder = std::atol(ReadFile(LockOf(sim.Device())).c_str());
        const test::Run busy = RunProgram(kIctag, {"scan", "--port", sim.Device()}, Env());
        EXPECT_EQ(busy.status, 3);
        EXPECT_NE(busy.err.find("は別のプログラムが使用中です（PID " + std::to_string(holder) + "）"),
                  std::string::npos)
            << busy.err;
        run.Signal(SIGKILL);
        run.Wait();
    }
    ASSERT_TRUE(fs::exists(LockOf(sim.Device())));  // left behind by the killed process
    const test::Run stale = RunProgram(kIctag, {"scan", "--port", sim.Device()}, Env());
    EXPECT_FALSE(fs::exists(LockOf(sim.Device())));
    if (geteuid() == 0) {
        EXPECT_EQ(stale.status, 3);
        EXPECT_NE(stale.err.find("（" + sim.Device() + " は排他モードのままですが、使用中のプロセスはありません"),
                  std::string::npos)
            << stale.err << stale.out;
    }
}

// The same for a user who is not root, whom the exclusive mode keeps out
// and who may not signal another user's process (kill gives EPERM): a live
// holder of root's is busy, named by its PID; after this user's own run was
// killed with -9 the mode it left is told as such, not as a busy port.
TEST_F(Ports, StaleAndBusyAreToldApartForAUserWhoMayNotSignalTheHolder) {
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs root and setpriv";
    SimProcess sim({"--card", Card()});
    ASSERT_FALSE(sim.Device().empty());
    ASSERT_EQ(chown(sim.Device().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(LockDir().c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const auto asNobody = [&](const std::vector<std::string>& args) {
        return With({"--reuid=65534", "--regid=65534", "--clear-groups", kIctag}, args);
    };
    const auto holdAndKill = [&](bool nobody) {
        const std::vector<std::string> write = With({"write", "--repeat", "0", "--port", sim.Device()}, kForm);
        test::BackgroundProgram run(nobody ? "/usr/bin/setpriv" : kIctag, nobody ? asNobody(write) : write, Env());
        for (int i = 0; i < 100 && !fs::exists(LockOf(sim.Device())); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long holder = std::atol(ReadFile(LockOf(sim.Device())).c_str());
        const test::Run busy = RunProgram("/usr/bin/setpriv", asNobody({"scan", "--port", sim.Device()}), Env());
        run.Signal(SIGKILL);
        run.Wait();
        return std::make_pair(holder, busy);
    };

    // root's run holds it: busy, with its PID.
    const auto [rootHolder, busy] = holdAndKill(false);
    ASSERT_GT(rootHolder, 0);
    EXPECT_EQ(busy.status, 3);
    EXPECT_NE(busy.err.find("（" + sim.Device() + " は別のプログラムが使用中です（PID " + std::to_string(rootHolder) +
                            "））"),
              std::string::npos)
        << busy.err;
    // What the killed run left: root's lock file, which this user may not
    // remove (another test's case), and the exclusive mode.
    fs::remove(LockOf(sim.Device()));
    const int fd = open(sim.Device().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ioctl(fd, TIOCNXCL), 0);
    close(fd);

    // This user's own run, killed with -9, seen by this user and then by root.
    const auto [ownHolder, ownBusy] = holdAndKill(true);
    ASSERT_GT(ownHolder, 0);
    EXPECT_NE(ownBusy.err.find("（PID " + std::to_string(ownHolder) + "）"), std::string::npos) << ownBusy.err;
    ASSERT_TRUE(fs::exists(LockOf(sim.Device())));
    const test::Run stale = RunProgram("/usr/bin/setpriv", asNobody({"scan", "--port", sim.Device()}), Env());
    EXPECT_EQ(stale.status, 3);
    EXPECT_FALSE(fs::exists(LockOf(sim.Device())));  // its own stale lock, removed
    EXPECT_NE(stale.err.find("（" + sim.Device() +
                             " は排他モードのままですが、このユーザーから見えるプロセスには使用中のものはありません。"
                             "強制終了されたプログラムが残したものと思われます）"),
              std::string::npos)
        << stale.err;
    EXPECT_EQ(stale.err.find("使用中です"), std::string::npos) << stale.err;
}

// A stale lock file of another user's, in a lock directory where we may not
// remove it: named with its path and owner, and "remove it".
TEST_F(Ports, AStaleLockWeMayNotRemoveIsNamedWithItsOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
    const test::Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    ASSERT_EQ(chmod(pty.slave.c_str(), 0666), 0);
    ASSERT_EQ(chmod(LockDir().c_str(), 01777), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    const std::string lock = LockOf(pty.slave);
    std::ofstream(lock) << "    999999\n";  // no such process
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        setenv(kLockDirEnvironment, LockDir().c_str(), 1);
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        CSerialCom port;
        const bool refused = port.Open(pty.slave) != LineResult::Done && port.LastOpenError() == OpenError::StaleLock;
        const std::string said = refused ? port.LastOpenDetail().lockFile + " " + port.LastOpenDetail().lockOwner +
                                               " " + std::to_string(port.LastOpenDetail().holderPid)
                                         : "opened or another error";
        (void)!write(out[1], said.data(), said.size());
        _exit(0);
    }
    close(out[1]);
    char said[512] = {};
    const ssize_t n = read(out[0], said, sizeof said - 1);
    close(out[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(said), lock + " root 999999");
    EXPECT_TRUE(fs::exists(lock));
}

// --port and ICTAG_PORTS entries that are no port are named with why.
TEST_F(Ports, APathThatIsNoPortIsNamedWithItsReason) {
    const std::string file = dir_ + "/file", fifo = dir_ + "/fifo", dangling = dir_ + "/dangling",
                      loop = dir_ + "/loop";
    std::ofstream(file) << "x";
    mkfifo(fifo.c_str(), 0666);
    fs::create_symlink(dir_ + "/none", dangling);
    fs::create_symlink(loop, loop);
    struct Case {
        std::string path;
        std::string why;
    } cases[] = {
        {"/dev/ttyUSB9-ictag-none", "はありません"},
        {dangling, "はありません"},
        {loop, "はシンボリックリンクがループしています"},
        {"/dev/null", "は端末ではないのでシリアルポートではありません"},
        {file, "は端末ではないのでシリアルポートではありません"},
        {fifo, "は端末ではないのでシリアルポートではありません"},
        {dir_, "は端末ではないのでシリアルポートではありません"},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        const test::Run run = RunProgram(kIctag, {"uid", "--port", c.path}, Env(), 20);
        EXPECT_LT(SecondsSince(start), 10.0) << c.path;  // a FIFO is never opened
        EXPECT_EQ(run.status, 3) << c.path;
        EXPECT_EQ(run.err, test::kNoReaderLine + "（" + c.path + " " + c.why + "）\n") << c.path;
    }
    // Every entry of ICTAG_PORTS, each with its own reason.
    const test::Run run = RunProgram(kIctag, {"scan"}, {{"ICTAG_PORTS", file + "::" + dangling}});
    EXPECT_EQ(run.err, test::kNoReaderLine + "（" + file + " は端末ではないのでシリアルポートではありません）\n（" +
                           dangling + " はありません）\n");
}

// The reader's line hangs up between two cards of a run: the run says so
// once, looks for the reader and writes the next card when the same reader
// is back on the same path; another reader's customer ID stops it with
// exit 3, naming both IDs; Ctrl-C while it looks gives the summary.
TEST_F(Ports, ARunGoesOnWhenItsReaderIsBackAndStopsForAnother) {
    struct Case {
        const char* what;
        const char* customerId;  // of the reader that comes back; nullptr: none, Ctrl-C instead
        int status;
        std::string summary;
    } cases[] = {
        {"the same reader", "1234", 0, "cards: 2 written, 0 failed attempts, 0 retried, 0 not verified, 0 not reached"},
        {"another reader", "0C0D", 3, "cards: 1 written, 0 failed attempts, 0 retried, 0 not verified, 1 not reached"},
        {"none, and Ctrl-C", nullptr, 0,
         "cards: 1 written, 0 failed attempts, 0 retried, 0 not verified, 1 not reached (stopped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ + "/1111111111111111.bin");
        fs::remove(dir_ + "/2222222222222222.bin");
        const std::string link = dir_ + "/reader";
        auto first = std::make_unique<SimProcess>(
            std::vector<std::string>{"--link", link, "--cards", "1111111111111111", "--card-dir", dir_});
        ASSERT_FALSE(first->Device().empty());
        test::BackgroundProgram run(kIctag, With({"write", "--repeat", "2", "--fast", "--port", link}, kForm), Env());
        EXPECT_EQ(run.Line(), "card 1 1111111111111111 written");
        first.reset();  // unplugged
        const std::string gone =
            "ictag write: リーダーとの接続が切れました。カスタマーID 1234 のリーダーが戻るのを待っています"
            "（Ctrl-C で終了）\n";
        // It has seen the reader go and waits for it.
        EXPECT_TRUE(test::WaitUntil([&] { return run.Errors().find(gone) != std::string::npos; })) << run.Errors();
        std::unique_ptr<SimProcess> second;
        if (c.customerId != nullptr) {
            second = std::make_unique<SimProcess>(std::vector<std::string>{
                "--link", link, "--cards", "2222222222222222", "--card-dir", dir_, "--customer-id", c.customerId});
            ASSERT_FALSE(second->Device().empty());
        } else {
            run.Signal(SIGINT);
        }
        if (c.customerId != nullptr && std::string(c.customerId) == "1234") {
            EXPECT_EQ(run.Line(), "card 2 2222222222222222 written");
        }
        EXPECT_EQ(run.Line(), c.summary);
        EXPECT_EQ(run.Wait(), c.status);
        const std::string err = run.Errors();
        EXPECT_NE(err.find(gone), std::string::npos) << err;
        EXPECT_EQ(err.find(gone), err.rfind(gone)) << err;  // once
        if (c.customerId != nullptr && std::string(c.customerId) == "0C0D") {
            EXPECT_NE(err.find("カスタマーID が 1234 から 0C0D に変わりました。"), std::string::npos) << err;
            const std::string card = ReadFile(dir_ + "/2222222222222222.bin");
            EXPECT_EQ(card.find_first_not_of('\0'), std::string::npos);  // nothing written to its card
        }
    }
}

// A trace that cannot be written is said once, with its path and the
// reason, and changes nothing else; a new trace is its owner's alone.
TEST_F(Ports, ATraceThatCannotBeWrittenIsSaidOnceAndANewOneIsPrivate) {
    SimProcess sim;
    ASSERT_FALSE(sim.Device().empty());
    const test::Run full = RunProgram(kIctag, {"uid", "--port", sim.Device(), "--trace", "/dev/full"}, Env());
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.out, "0123456789ABCDEF\n");
    EXPECT_EQ(full.err, "ictag uid: warning: cannot write the trace to /dev/full: No space left on device\n");

    const std::string trace = dir_ + "/trace.txt";
    ASSERT_EQ(RunProgram(kIctag, {"uid", "--port", sim.Device(), "--trace", trace}, Env()).status, 0);
    EXPECT_EQ(fs::status(trace).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace ictag
