#include "reader/SerialCom.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "reader/Clock.h"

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

bool SpeedOf(std::uint32_t baud, speed_t& speed) {
    switch (baud) {
        case 1200: speed = B1200; return true;
        case 2400: speed = B2400; return true;
        case 4800: speed = B4800; return true;
        case 9600: speed = B9600; return true;
        case 19200: speed = B19200; return true;
        case 38400: speed = B38400; return true;
        case 57600: speed = B57600; return true;
        case 115200: speed = B115200; return true;
        default: return false;
    }
}

// Modem-line control that the device does not have (a pseudo-terminal, some
// adapters) is not a failure.
bool ModemControlMissing(int error) { return error == ENOTTY || error == EINVAL || error == ENOSYS; }

}  // namespace

CSerialCom::~CSerialCom() { Close(); }

int CSerialCom::Open(const std::string& device) {
    Close();
    lastOpenError_ = OpenError::None;
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lastOpenError_ = OpenErrorOf(errno);
        return 0;
    }
    if (!isatty(fd)) {  // never send frames to something that is not a terminal
        ::close(fd);
        lastOpenError_ = OpenError::NoDevice;
        return 0;
    }
    // TIOCEXCL keeps other processes out (root aside); the lock keeps out
    // every other instance of this program, root included.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        lastOpenError_ = errno == EWOULDBLOCK ? OpenError::Busy : OpenErrorOf(errno);
        ::close(fd);
        return 0;
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        lastOpenError_ = OpenErrorOf(errno);
        ::close(fd);
        return 0;
    }
    // From here on the port is blocking; read time-outs come from poll().
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        lastOpenError_ = OpenError::Other;
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return 0;
    }
    fd_ = fd;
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
        case 5: size = CS5; break;
        case 6: size = CS6; break;
        case 7: size = CS7; break;
        case 8: size = CS8; break;
        default: return 0;
    }
    tcflag_t parityFlags = 0;
    switch (parity) {
        case 0: break;
        case 1: parityFlags = PARENB | PARODD; break;
        case 2: parityFlags = PARENB; break;
        case 3: parityFlags = PARENB | PARODD | CMSPAR; break;
        case 4: parityFlags = PARENB | CMSPAR; break;
        default: return 0;
    }
    if (stopBits > 2) return 0;

    // Raw bytes: no break, CR/LF or case translation, no stripping, no
    // XON/XOFF, no echo or line editing, no signals, no output processing.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF | IXANY |
                     INPCK | IGNPAR | IMAXBEL);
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

    const int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(fd_, TIOCMBIC, &lines) != 0 && !ModemControlMissing(errno)) return 0;
    return 1;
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
        if (n == 1) return 1;
        if (n < 0 && errno == EINTR) continue;
        return 0;  // EIO after a hang-up, or any other failure
    }
}

int CSerialCom::ReadByte(std::uint8_t& out) {
    out = 0;
    if (fd_ < 0) return 0;
    SystemClock clock;
    const std::int64_t deadline =
        readTimeoutMs_ < 0 ? -1 : static_cast<std::int64_t>(clock.NowMs()) + readTimeoutMs_;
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
        if (ready == 0) return 0;  // time-out
        if ((p.revents & POLLIN) == 0) return 0;  // hang-up or error with nothing to read
        unsigned char byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1) {
            out = byte;
            return 1;
        }
        if (n < 0 && errno == EINTR) continue;
        return 0;  // EIO or end of file: the device is gone
    }
}

bool CSerialCom::IsOpen() const { return fd_ >= 0; }

void CSerialCom::Close() {
    if (fd_ < 0) return;
    // On a pseudo-terminal the exclusive mode outlives close() until cleared.
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);  // releases the lock too
    fd_ = -1;
}

}  // namespace ictag
