#include "reader/SerialCom.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/Clock.h"
#include "reader/posix/Terminals.h"

namespace ictag {
namespace {

OpenError OpenErrorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case ENOTDIR:
            return OpenError::NoDevice;
        case EACCES:
        case EPERM:
        case EROFS:
            return OpenError::Permission;
        case EBUSY:
        case EWOULDBLOCK:
            return OpenError::Busy;
        default:
            return OpenError::Other;
    }
}

// The errors of a write or a drain that say the device has gone.
bool IsHangUpError(int error) { return error == EIO || error == ENXIO || error == ENODEV; }

bool SpeedOf(std::uint32_t baud, speed_t& speed) {
    switch (baud) {
        case 1200:
            speed = B1200;
            return true;
        case 2400:
            speed = B2400;
            return true;
        case 4800:
            speed = B4800;
            return true;
        case 9600:
            speed = B9600;
            return true;
        case 19200:
            speed = B19200;
            return true;
        case 38400:
            speed = B38400;
            return true;
        case 57600:
            speed = B57600;
            return true;
        case 115200:
            speed = B115200;
            return true;
        default:
            return false;
    }
}

// Modem-line control that the device does not have (a pseudo-terminal, some
// adapters) is not a failure.
bool ModemControlMissing(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

}  // namespace

CSerialCom::~CSerialCom() { Close(); }

namespace {

// The lock file's name for a device: LCK.. and the device's name under /dev
// (ttyUSB0, pts_7 for /dev/pts/7), as the other serial programs name it.
std::string LockName(const std::string& identity) {
    std::string name = identity.rfind("/dev/", 0) == 0 ? identity.substr(5) : identity.substr(identity.rfind('/') + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

std::string LockDir() {
    const char* dir = std::getenv(kLockDirEnvironment);
    return dir != nullptr && *dir != '\0' ? dir : kDefaultLockDir;
}

// The PID a lock file names: ten ASCII digits (leading spaces) and a newline
// in the usual format; 0 when the file holds no number. -1: no such file.
long LockHolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? -1 : 0;
    char text[32] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && pid > 0 ? pid : 0;
}

// kill(pid, 0), or the test's stand-in for it: EPERM is a live process we
// may not signal.
bool ProcessAlive(long pid, int (*check)(long pid)) {
    const int result = check != nullptr ? check(pid) : ::kill(static_cast<pid_t>(pid), 0);
    return result == 0 || errno == EPERM;
}

std::string NameOfUser(uid_t uid) {
    if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
    return std::to_string(uid);
}

std::string NameOfGroup(gid_t gid) {
    if (const group* gr = getgrgid(gid)) return gr->gr_name;
    return std::to_string(gid);
}

}  // namespace

bool CSerialCom::TakeLockFile(const std::string& identity) {
    const std::string path = LockDir() + "/" + LockName(identity);
    if (path.size() >= sizeof lockPath_) return true;  // no room for the name: go without a lock
    const long holder = LockHolder(path);
    if (holder > 0 && holder != getpid() && ProcessAlive(holder, onProcessCheck)) {
        lastOpenDetail_.holderPid = holder;
        return false;
    }
    if (holder == 0) return false;           // a lock file we cannot read is another's
    if (holder > 0) ::unlink(path.c_str());  // stale: its process is gone (or it was ours)

    // Written whole under a name of our own, then linked into place: link()
    // fails when another program has taken the name meanwhile.
    const std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return true;  // a lock directory we may not write: the other checks still hold
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(getpid()));
    const bool written = ::write(fd, text, static_cast<std::size_t>(n)) == n;
    ::close(fd);
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    const int linkError = errno;
    ::unlink(temp.c_str());
    if (!linked) {
        if (written && linkError == EEXIST) {
            lastOpenDetail_.holderPid = std::max(0L, LockHolder(path));
            return false;
        }
        return true;
    }
    std::memcpy(lockPath_, path.c_str(), path.size() + 1);
    return true;
}

int CSerialCom::Open(const std::string& device) {
    Close();
    lastOpenError_ = OpenError::None;
    lastOpenDetail_ = {};
    hungUp_ = false;
    auto fail = [this](OpenError error) {
        lastOpenError_ = error;
        return 0;
    };

    struct stat st = {};
    if (::stat(device.c_str(), &st) != 0) return fail(OpenErrorOf(errno));
    char resolved[PATH_MAX];
    lastOpenDetail_.identity = realpath(device.c_str(), resolved) != nullptr ? resolved : device;
    // Never open a console or our own terminal: opening alone may make it ours.
    if (S_ISCHR(st.st_mode)) {
        const OpenError refusal = TerminalRefusal(st.st_rdev, ControllingTerminal(), "/sys");
        if (refusal != OpenError::None) return fail(refusal);
    }

    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (OpenErrorOf(error) == OpenError::Permission) {
            lastOpenDetail_.owner = NameOfUser(st.st_uid);
            lastOpenDetail_.group = NameOfGroup(st.st_gid);
        }
        return fail(OpenErrorOf(error));
    }
    auto give_up = [&](OpenError error) {
        ::close(fd);
        return fail(error);
    };
    if (!isatty(fd)) return give_up(OpenError::NoDevice);  // never send frames to something that is not a terminal
    // The lock keeps out every other instance of this program, root included.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return give_up(errno == EWOULDBLOCK ? OpenError::Busy : OpenErrorOf(errno));
    // Another program holds it exclusively (we get here only as root).
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) return give_up(OpenError::Busy);
    if (!TakeLockFile(lastOpenDetail_.identity)) return give_up(OpenError::Busy);

    fd_ = fd;
    haveSaved_ = tcgetattr(fd, &savedTermios_) == 0;
    if (ioctl(fd, TIOCEXCL) != 0) {
        const OpenError error = OpenErrorOf(errno);
        Close();
        return fail(error);
    }
    setExclusive_ = true;
    // From here on the port is blocking; read time-outs come from poll().
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Close();
        return fail(OpenError::Other);
    }
    return 1;
}

int CSerialCom::SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck,
                              std::uint8_t parity, std::uint8_t stopBits) {
    if (fd_ < 0) return 0;
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return 0;

    speed_t speed = B0;
    if (!SpeedOf(baudRate, speed)) return 0;
    tcflag_t size = 0;
    switch (byteSize) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return 0;
    }
    tcflag_t parityFlags = 0;
    switch (parity) {
        case 0:
            break;
        case 1:
            parityFlags = PARENB | PARODD;
            break;
        case 2:
            parityFlags = PARENB;
            break;
        case 3:
            parityFlags = PARENB | PARODD | CMSPAR;
            break;
        case 4:
            parityFlags = PARENB | CMSPAR;
            break;
        default:
            return 0;
    }
    if (stopBits > 2) return 0;

    // Raw bytes: no break, CR/LF or case translation, no stripping, no
    // XON/XOFF, no echo or line editing, no signals, no output processing.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY | INPCK |
                     IGNPAR | IMAXBEL);
    if ((parityCheck & 1) != 0) tio.c_iflag |= INPCK;
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    tio.c_cflag |= size | parityFlags | CLOCAL | CREAD;
    if (stopBits != 0) tio.c_cflag |= CSTOPB;
    // Reads return what is there; ReadByte waits in poll().
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return 0;
    if (tcsetattr(fd_, TCSANOW, &tio) != 0) return 0;
    // What came before the line was ours is no answer to us: the late reply
    // to a program that was stopped mid-exchange, say.
    DropInput();

    if (ModemLines(TIOCMBIC, TIOCM_DTR | TIOCM_RTS) != 0 && !ModemControlMissing(errno)) return 0;
    return 1;
}

int CSerialCom::ModemLines(unsigned long request, int lines) {
    if (onModemLines != nullptr) return onModemLines(request, lines, onSystemCallContext);
    return ioctl(fd_, request, &lines);
}

int CSerialCom::SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                            std::uint32_t readTotalConstant, std::uint32_t /*writeTotalMultiplier*/,
                            std::uint32_t /*writeTotalConstant*/) {
    if (fd_ < 0) return 0;
    termios tio{};
    if (tcgetattr(fd_, &tio) != 0) return 0;
    const std::uint64_t total = static_cast<std::uint64_t>(readTotalMultiplier) + readTotalConstant;
    if (total == 0) {
        readTimeoutMs_ = readInterval == 0xFFFFFFFFu ? 0 : -1;
    } else {
        readTimeoutMs_ = total > 0x7FFFFFFF ? -1 : static_cast<int>(total);
    }
    return 1;
}

int CSerialCom::WriteByte(std::int32_t value) {
    if (fd_ < 0) return 0;
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (onSystemCall != nullptr) onSystemCall("write", onSystemCallContext);
        if (n == 1) return 1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && IsHangUpError(errno)) hungUp_ = true;
        return 0;
    }
}

int CSerialCom::Drain() {
    if (fd_ < 0) return 0;
    int result = 0;
    while ((result = tcdrain(fd_)) != 0 && errno == EINTR) {
    }
    if (result != 0 && IsHangUpError(errno)) hungUp_ = true;
    if (onSystemCall != nullptr) onSystemCall("drain", onSystemCallContext);
    return result == 0 ? 1 : 0;
}

int CSerialCom::ReadByte(std::uint8_t& out) { return ReadWaiting(out, readTimeoutMs_); }

int CSerialCom::ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) {
    return ReadWaiting(out, timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs));
}

void CSerialCom::DropInput() {
    if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
}

int CSerialCom::ReadWaiting(std::uint8_t& out, int timeoutMs) {
    out = 0;
    if (fd_ < 0) return 0;
    if (onSystemCall != nullptr) onSystemCall("read", onSystemCallContext);
    SystemClock clock;
    const std::int64_t deadline = timeoutMs < 0 ? -1 : static_cast<std::int64_t>(clock.NowMs()) + timeoutMs;
    for (;;) {
        int wait = -1;
        if (deadline >= 0) {
            const std::int64_t left = deadline - static_cast<std::int64_t>(clock.NowMs());
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (ready == 0) return 0;         // time-out
        if ((p.revents & POLLIN) == 0) {  // hang-up or error with nothing to read
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hungUp_ = true;
            return 0;
        }
        unsigned char byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) {
            out = byte;
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) continue;
        hungUp_ = true;  // EIO or end of file: the device is gone
        return 0;
    }
}

bool CSerialCom::HungUp() const { return fd_ >= 0 && hungUp_; }

bool CSerialCom::IsOpen() const { return fd_ >= 0; }

std::string CSerialCom::LockFile() const { return lockPath_; }

void CSerialCom::ReleaseForExit() {
    const int fd = fd_;
    if (fd >= 0) {
        if (haveSaved_) tcsetattr(fd, TCSANOW, &savedTermios_);
        // On a pseudo-terminal the exclusive mode outlives close() until
        // cleared; another holder's exclusive mode is not ours to clear.
        if (setExclusive_) ioctl(fd, TIOCNXCL);
        ::close(fd);  // releases the flock too
    }
    if (lockPath_[0] != '\0') ::unlink(lockPath_);
    fd_ = -1;
    setExclusive_ = haveSaved_ = false;
    lockPath_[0] = '\0';
}

void CSerialCom::Close() {
    if (fd_ < 0 && lockPath_[0] == '\0') return;
    ReleaseForExit();
}

}  // namespace ictag
