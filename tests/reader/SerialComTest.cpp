// The serial port: what it does closed, what it refuses to open, and the line
// it sets up on a pseudo-terminal of its own. The tests against the simulated
// reader are in tests/integration.
#include "reader/SerialCom.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "reader/posix/Terminals.h"
#include "support/Files.h"
#include "support/Pty.h"

namespace ictag {
namespace {

namespace fs = std::filesystem;
using test::Pty;

// Lock files go to a directory of the test's own.
class SerialComLocks : public ::testing::Test {
protected:
    SerialComLocks() {
        char pattern[] = "/tmp/ictag-locks-XXXXXX";
        dir = mkdtemp(pattern);
        setenv(kLockDirEnvironment, dir.c_str(), 1);
    }
    ~SerialComLocks() override { fs::remove_all(dir); }
    std::string LockPath() const { return dir + "/LCK.." + pty.slave.substr(5).replace(3, 1, "_"); }
    void WriteLock(const std::string& text) const { std::ofstream(LockPath()) << text; }

    std::string dir;
    Pty pty;
};

// A process that has ended and been reaped: its PID names nobody.
long GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(SerialComLocks, HoldsAnFhsLockFileWhileOpenAndRemovesItOnClose) {
    ASSERT_FALSE(pty.slave.empty());
    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    EXPECT_EQ(port.LockFile(), LockPath());
    char expected[16];
    std::snprintf(expected, sizeof expected, "%10ld\n", static_cast<long>(getpid()));
    EXPECT_EQ(test::ReadFile(LockPath()), expected);
    port.Close();
    EXPECT_FALSE(fs::exists(LockPath()));
    EXPECT_TRUE(fs::is_empty(dir));  // no temporary left behind either
}

// kill(pid, 0) on a live process of another user, as a user who is not root
// meets it: refused with EPERM.
int AnotherUsersProcess(long /*pid*/) {
    errno = EPERM;
    return -1;
}

TEST_F(SerialComLocks, ALockFileOfALiveProcessMakesThePortBusyAndAStaleOneIsReplaced) {
    ASSERT_FALSE(pty.slave.empty());
    const long gone = GonePid();
    struct Case {
        const char* what;
        std::string lock;
        bool opens;
        long holder;
        int (*processCheck)(long pid) = nullptr;  // null: kill(pid, 0)
    } cases[] = {
        {"live holder", std::to_string(getppid()), false, static_cast<long>(getppid())},
        {"live holder, FHS layout", "      " + std::to_string(getppid()) + "\n", false, static_cast<long>(getppid())},
        {"stale", std::to_string(gone) + "\n", true, 0},
        {"no number in it", "locked\n", false, 0},
        // One this process left (it lives, but the port is ours to take).
        {"our own", std::to_string(getpid()) + "\n", true, 0},
        {"live holder of another user", std::to_string(gone) + "\n", false, gone, AnotherUsersProcess},
    };
    for (const Case& c : cases) {
        WriteLock(c.lock);
        CSerialCom port;
        port.onProcessCheck = c.processCheck;
        EXPECT_EQ(port.Open(pty.slave), c.opens ? LineResult::Done : LineResult::Failed) << c.what;
        if (c.opens) {
            EXPECT_EQ(std::atol(test::ReadFile(LockPath()).c_str()), static_cast<long>(getpid())) << c.what;
        } else {
            EXPECT_EQ(port.LastOpenError(), OpenError::Busy) << c.what;
            EXPECT_EQ(port.LastOpenDetail().holderPid, c.holder) << c.what;
            EXPECT_EQ(test::ReadFile(LockPath()), c.lock) << c.what;  // another's lock file is left alone
        }
        port.Close();
        fs::remove(LockPath());
    }
}

// Another process that holds the port in exclusive mode is named by its
// PID; the mode left behind by one that was killed is told as such. Either
// way the mode is not ours to clear.
TEST_F(SerialComLocks, AnotherHoldersExclusiveModeKeepsUsOutAndIsLeftSet) {
    ASSERT_FALSE(pty.slave.empty());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(pty.master);  // the holder is no terminal's other end
        const int fd = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
        (void)!write(ready[1], fd >= 0 && ioctl(fd, TIOCEXCL) == 0 ? "1" : "0", 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    CSerialCom port;
    EXPECT_NE(port.Open(pty.slave), LineResult::Done);  // as root too, where open() itself would succeed
    EXPECT_EQ(port.LastOpenError(), OpenError::Busy);
    EXPECT_EQ(port.LastOpenDetail().holderPid, static_cast<long>(holder));

    // Killed: a pseudo-terminal keeps the mode, with nobody behind it.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_NE(port.Open(pty.slave), LineResult::Done);
    EXPECT_EQ(port.LastOpenError(), geteuid() == 0 ? OpenError::Exclusive : OpenError::Busy);
    EXPECT_EQ(port.LastOpenDetail().holderPid, 0);
    port.Close();
    const int other = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    if (other >= 0) {
        int exclusive = 0;
        ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        close(other);
    }
    EXPECT_FALSE(fs::exists(LockPath()));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(SerialComLocks, CloseRestoresTheLineSettingsAndTheExclusiveMode) {
    ASSERT_FALSE(pty.slave.empty());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.master, &before), 0);
    cfsetispeed(&before, B9600);
    cfsetospeed(&before, B9600);
    before.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(tcsetattr(pty.master, TCSANOW, &before), 0);

    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    ASSERT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Done);
    port.Close();

    termios after{};
    ASSERT_EQ(tcgetattr(pty.master, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    EXPECT_NE(after.c_lflag & ICANON, 0u);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    const int other = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    int exclusive = 1;
    ASSERT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(other);
}

TEST_F(SerialComLocks, ARequestIsDrainedAfterItsLastByteAndBeforeTheReplyIsRead) {
    ASSERT_FALSE(pty.slave.empty());
    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    ASSERT_EQ(port.SetTimeouts(200, 20, 0, 0, 0), LineResult::Done);
    std::vector<std::string> calls;
    port.onSystemCall = [](const char* what, void* context) {
        static_cast<std::vector<std::string>*>(context)->push_back(what);
    };
    port.onSystemCallContext = &calls;
    ReaderLink link(port);
    std::uint8_t reply[kReplyCapacity];
    EXPECT_EQ(link.ExchangeFrame(ReroPollRequest, reply), -1);  // nobody answers
    std::vector<std::string> expected(sizeof ReroPollRequest, "write");
    expected.push_back("drain");
    expected.push_back("read");
    EXPECT_EQ(calls, expected);
}

// A pseudo-terminal has no modem lines, so the test stands in for the
// device's ioctl: setting the line up clears DTR and RTS, once; a device
// without modem control is no failure, a device that fails the call is.
TEST_F(SerialComLocks, SettingUpTheLineHoldsDtrAndRtsOff) {
    ASSERT_FALSE(pty.slave.empty());
    struct Modem {
        int error = 0;  // errno of the call, 0: it succeeds
        std::vector<std::pair<unsigned long, int>> calls;
    };
    struct Case {
        const char* what;
        int error;
        bool setUp;
    } cases[] = {
        {"lines cleared", 0, true},
        {"no modem control (ENOTTY)", ENOTTY, true},
        {"no modem control (EINVAL)", EINVAL, true},
        {"no modem control (ENOSYS)", ENOSYS, true},
        {"the device fails (EIO)", EIO, false},
    };
    for (const Case& c : cases) {
        CSerialCom port;
        ASSERT_EQ(port.Open(pty.slave), LineResult::Done) << c.what;
        Modem modem;
        modem.error = c.error;
        port.onModemLines = [](unsigned long request, int lines, void* context) {
            Modem& m = *static_cast<Modem*>(context);
            m.calls.emplace_back(request, lines);
            errno = m.error;
            return m.error == 0 ? 0 : -1;
        };
        port.onSystemCallContext = &modem;
        EXPECT_EQ(port.SetCommParams(19200, 8, 0, 0, 0) == LineResult::Done, c.setUp) << c.what;
        const std::vector<std::pair<unsigned long, int>> cleared = {{TIOCMBIC, TIOCM_DTR | TIOCM_RTS}};
        EXPECT_EQ(modem.calls, cleared) << c.what;
        port.Close();
    }
}

TEST_F(SerialComLocks, DropInputDiscardsWhatWaitsAndAReadMayHaveItsOwnTimeOut) {
    ASSERT_FALSE(pty.slave.empty());
    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    ASSERT_EQ(port.SetCommParams(19200, 8, 0, 0, 0), LineResult::Done);
    ASSERT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), LineResult::Done);
    std::uint8_t byte = 0;
    ASSERT_EQ(write(pty.master, "AB", 2), 2);
    usleep(50 * 1000);
    port.DropInput();
    EXPECT_EQ(port.ReadByteWithin(byte, 0), LineResult::TimedOut);  // 0: only what is already there
    ASSERT_EQ(write(pty.master, "C", 1), 1);
    usleep(50 * 1000);
    EXPECT_EQ(port.ReadByteWithin(byte, 0), LineResult::Done);
    EXPECT_EQ(byte, 'C');

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.ReadByteWithin(byte, 30), LineResult::TimedOut);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(ms.count(), 29);
    EXPECT_LT(ms.count(), 190);  // not the port's 200 ms
}

TEST(Terminals, ConsolesAndTheOwnTerminalAreNeverAReader) {
    const std::string sys = fs::temp_directory_path() / ("ictag-sys-" + std::to_string(getpid()));
    fs::create_directories(sys + "/class/tty/console");
    fs::create_directories(sys + "/class/tty/ttyS0");
    std::ofstream(sys + "/class/tty/console/active") << "tty0 ttyS0\n";
    std::ofstream(sys + "/class/tty/ttyS0/dev") << "4:64\n";
    const dev_t own = makedev(136, 3);  // a pseudo-terminal
    struct Case {
        unsigned major, minor;
        OpenError expected;
    } cases[] = {
        {5, 1, OpenError::Console},         // /dev/console
        {4, 0, OpenError::Console},         // /dev/tty0
        {4, 7, OpenError::Console},         // a virtual console
        {4, 64, OpenError::Console},        // ttyS0, the active console
        {4, 65, OpenError::None},           // ttyS1
        {188, 0, OpenError::None},          // ttyUSB0
        {5, 0, OpenError::OwnTerminal},     // /dev/tty
        {5, 2, OpenError::PtyMultiplexer},  // /dev/ptmx
        {136, 3, OpenError::OwnTerminal},  {136, 4, OpenError::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalRefusal(makedev(c.major, c.minor), own, sys), c.expected) << c.major << ":" << c.minor;
    }
    fs::remove_all(sys);

    CSerialCom port;
    EXPECT_NE(port.Open("/dev/tty"), LineResult::Done);
    EXPECT_EQ(port.LastOpenError(), OpenError::OwnTerminal);
    EXPECT_EQ(port.Open("/dev/ptmx"), LineResult::Failed);
    EXPECT_EQ(port.LastOpenError(), OpenError::PtyMultiplexer);
}

TEST(SerialCom, OpenRefusesWhatIsNotThereOrIsNotATerminal) {
    CSerialCom port;
    EXPECT_NE(port.Open("/dev/ictag-no-such-port"), LineResult::Done);
    EXPECT_EQ(port.LastOpenError(), OpenError::NoDevice);
    EXPECT_NE(port.Open("/dev/null"), LineResult::Done);  // never send frames to a non-terminal
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialCom, SetsUpARaw19200Baud8N1LineAndSendsTheLowByte) {
    const Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    const int master = pty.master;
    CSerialCom port;
    ASSERT_EQ(port.Open(pty.slave), LineResult::Done);
    // A parity-checking argument of 2 leaves checking off: bit 0 alone counts.
    EXPECT_EQ(port.SetCommParams(19200, 8, 2, 0, 0), LineResult::Done);
    EXPECT_EQ(port.SetTimeouts(200, 200, 0, 0, 0), LineResult::Done);

    termios t{};
    ASSERT_EQ(tcgetattr(master, &t), 0);  // a pseudo-terminal's two sides share one setting
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(cfgetispeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    // Nothing translated, nothing swallowed: no CR/LF mapping, no XON/XOFF,
    // no parity marking, no line editing or signals, no output processing.
    EXPECT_EQ(t.c_iflag & (INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | PARMRK | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);

    EXPECT_EQ(port.WriteByte(0x141), LineResult::Done);
    pollfd p{master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    unsigned char got[4] = {};
    EXPECT_EQ(read(master, got, sizeof got), 1);
    EXPECT_EQ(got[0], 0x41);

    port.Close();
}

}  // namespace
}  // namespace ictag
