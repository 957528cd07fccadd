#include "reader/SerialCom.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reader/Clock.h"
#include "reader/posix/PortLocks.h"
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

bool CSerialCom::CheckLockFiles(const std::string& path, const std::string& identity) {
    return Lockable(ictag::CheckLockFiles(path, identity, onProcessCheck));
}

bool CSerialCom::TakeLockFile(const std::string& identity) {
    std::string taken;
    if (!Lockable(ictag::TakeLockFile(identity, sizeof lockPath_, taken))) return false;
    std::memcpy(lockPath_, taken.c_str(), taken.size() + 1);
    return true;
}

bool CSerialCom::Lockable(const LockCheck& check) {
    if (check.error == OpenError::None) return true;
    lastOpenDetail_.holderPid = check.holderPid;
    lastOpenDetail_.lockFile = check.lockFile;
    if (!check.lockOwner.empty()) lastOpenDetail_.lockOwner = check.lockOwner;
    lastOpenError_ = check.error;
    return false;
}

int CSerialCom::Open(const std::string& device) {
    Close();
    lastOpenError_ = OpenError::None;
    lastOpenDetail_ = {};
    hungUp_ = false;
    haveOwn_ = false;
    auto fail = [this](OpenError error) {
        if (lastOpenError_ == OpenError::None) lastOpenError_ = error;
        return 0;
    };
    auto failWith = [&](int error) {
        lastOpenDetail_.reason = std::strerror(error);
        return fail(error == ELOOP ? OpenError::Loop : OpenErrorOf(error));
    };

    struct stat st = {};
    if (::stat(device.c_str(), &st) != 0) return failWith(errno);
    char resolved[PATH_MAX];
    lastOpenDetail_.identity = realpath(device.c_str(), resolved) != nullptr ? resolved : device;
    // A file, a FIFO or a directory is never opened: a FIFO would wait for a writer.
    if (!S_ISCHR(st.st_mode)) return fail(OpenError::NotTerminal);
    // Never open a console or our own terminal: opening alone may make it ours.
    const OpenError refusal = TerminalRefusal(st.st_rdev, ControllingTerminal(), "/sys");
    if (refusal != OpenError::None) return fail(refusal);

    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (OpenErrorOf(error) == OpenError::Permission) {
            lastOpenDetail_.owner = NameOfUser(st.st_uid);
            lastOpenDetail_.group = NameOfGroup(st.st_gid);
        }
        if (OpenErrorOf(error) == OpenError::Busy) {
            // Another holder's exclusive mode: name it, from its lock file or its open file.
            if (CheckLockFiles(device, lastOpenDetail_.identity)) {
                lastOpenDetail_.holderPid = ProcessHolding(lastOpenDetail_.identity);
            }
            return fail(OpenError::Busy);
        }
        return failWith(error);
    }
    auto give_up = [&](OpenError error) {
        ::close(fd);
        return fail(error);
    };
    if (!isatty(fd)) return give_up(OpenError::NotTerminal);  // never send frames to something that is not a terminal
    // A live holder is named by its lock file (ours, another program's under
    // the device's name or under the name of the path it was given); a
    // stale one is removed first.
    if (!CheckLockFiles(device, lastOpenDetail_.identity)) return give_up(OpenError::Busy);
    // The lock keeps out every other instance of this program, root included.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return give_up(OpenErrorOf(errno));
        lastOpenDetail_.holderPid = ProcessHolding(lastOpenDetail_.identity);
        return give_up(OpenError::Busy);
    }
    // Another program holds it exclusively (we get here only as root), or a
    // program that was killed left the mode set.
    int exclusive = 0;
    if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
        lastOpenDetail_.holderPid = ProcessHolding(lastOpenDetail_.identity);
        return give_up(lastOpenDetail_.holderPid > 0 ? OpenError::Busy : OpenError::Exclusive);
    }
    if (!TakeLockFile(lastOpenDetail_.identity)) return give_up(OpenError::Busy);

    fd_ = fd;
    haveSaved_ = tcgetattr(fd, &savedTermios_) == 0;
    if (ioctl(fd, TIOCEXCL) != 0) {
        const OpenError error = OpenErrorOf(errno);
        Close();
        return fail(error);
    }
    setExclusive_ = true;
    // The port stays non-blocking: every read and write waits in poll(),
    // whatever another program makes of the line's settings.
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
    // As the line really is now, for BeforeRequest to compare with.
    haveOwn_ = tcgetattr(fd_, &ownTermios_) == 0;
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

namespace {

// The settings that make the line ours: another program's change to any of
// them is put back.
bool SameLine(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

void CSerialCom::BeforeRequest() {
    if (fd_ < 0 || !haveOwn_) return;
    termios now{};
    if (tcgetattr(fd_, &now) != 0 || SameLine(now, ownTermios_)) return;
    tcsetattr(fd_, TCSANOW, &ownTermios_);
    // What came while the line was another's is no reply to us.
    DropInput();
}

int CSerialCom::WriteByte(std::int32_t value) {
    if (fd_ < 0) return 0;
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    SystemClock clock;
    const Deadline deadline(clock, kWriteTimeoutMs);
    for (;;) {
        const ssize_t n = ::write(fd_, &byte, 1);
        if (onSystemCall != nullptr) onSystemCall("write", onSystemCallContext);
        if (n == 1) return 1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // No room: wait for it, but not beyond the write's time-out.
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, deadline.PollMs());
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return 0;
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (p.revents & POLLOUT) == 0) {
                hungUp_ = true;
                return 0;
            }
            continue;
        }
        if (n < 0 && IsHangUpError(errno)) hungUp_ = true;
        return 0;
    }
}

// tcdrain() waits without a limit (for a line held by flow control, for
// ever): instead the output queue is watched until it is empty, and then the
// UART's transmitter where the driver tells it, within the write time-out.
int CSerialCom::Drain() {
    if (fd_ < 0) return 0;
    SystemClock clock;
    const Deadline deadline(clock, kWriteTimeoutMs);
    int result = 0;
    for (;;) {
        int queued = 0;
        if (ioctl(fd_, TIOCOUTQ, &queued) != 0) {
            if (IsHangUpError(errno)) hungUp_ = true;
            break;
        }
        unsigned int status = 0;
        const bool transmitterKnown = ioctl(fd_, TIOCSERGETLSR, &status) == 0;
        if (queued == 0 && (!transmitterKnown || (status & TIOCSER_TEMT) != 0)) {
            result = 1;
            break;
        }
        if (deadline.Passed()) break;
        ::poll(nullptr, 0, 1);
    }
    if (onSystemCall != nullptr) onSystemCall("drain", onSystemCallContext);
    return result;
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
    const Deadline deadline = timeoutMs < 0 ? Deadline::Never(clock)
                                            : Deadline(clock, static_cast<std::uint64_t>(timeoutMs));
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, deadline.PollMs());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (ready == 0) return 0;         // time-out
        if ((p.revents & POLLIN) == 0) {  // hang-up or error with nothing to read
            if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hungUp_ = true;
            return 0;
        }
        if (onSystemCall != nullptr) onSystemCall("polled", onSystemCallContext);
        unsigned char byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) {
            out = byte;
            return 1;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Nothing after all: another reader of the line took the byte (the
        // line's VMIN is 0). A hang-up shows in the next poll.
        if (n == 0 && (p.revents & POLLHUP) == 0) {
            if (deadline.Passed()) return 0;
            continue;
        }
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
