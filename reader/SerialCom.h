// The serial port over POSIX termios (reader/posix). A port is taken only
// when nobody else uses it: never a console or this program's own terminal,
// not while a UUCP lock file names a live process or another holder has it
// in exclusive mode (TIOCEXCL). While open it is held exclusively (TIOCEXCL,
// a non-blocking flock so two instances of this program never share it even
// as root, and a lock file of our own); Close gives all of it back and
// restores the line settings the port had. Raw 8-bit bytes with no
// translation and no flow control, DTR and RTS held off, one-byte reads that
// give up after the read time-out, one-byte writes drained before the reply
// is awaited. The port is never blocking: every read, write and drain waits
// in poll() for at most its time-out, so another program that opens the
// port (as root may) and changes its settings or reads from it cannot hold
// us; the settings it changed are put back before the next request. A
// hang-up counts as a failed read or write and is remembered (HungUp).
//
// On Windows (reader/win32) over the communications functions: CreateFileW
// with no sharing (a port that another program holds cannot be opened, which
// is all the exclusion Windows needs: it has no lock files or exclusive
// mode), the line settings in the port's DCB, the time-outs in its
// COMMTIMEOUTS, and one synchronous ReadFile or WriteFile per byte, which
// returns when the byte has gone out (so Drain needs nothing more). A read or
// write that finds the device removed is remembered as a hang-up.
#pragma once

#ifndef _WIN32
#include <limits.h>
#include <termios.h>
#endif

#include <cstdint>
#include <string>

#include "reader/SerialLine.h"

namespace ictag {

#ifndef _WIN32
struct LockCheck;

// Where lock files go: $ICTAG_LOCK_DIR when set (for tests), else the
// system's lock directory.
inline constexpr const char* kLockDirEnvironment = "ICTAG_LOCK_DIR";
inline constexpr const char* kDefaultLockDir = "/run/lock";
#endif

class CSerialCom final : public SerialLine {
public:
    CSerialCom() = default;
    ~CSerialCom() override;
    CSerialCom(const CSerialCom&) = delete;
    CSerialCom& operator=(const CSerialCom&) = delete;

    // `device` is a path such as /dev/ttyUSB0; on Windows a port name such
    // as COM5, opened as the device \\.\COM5 (ComDeviceName). A port already
    // open on this object is closed first. Never waits for a carrier.
    int Open(const std::string& device) override;
    OpenError LastOpenError() const override { return lastOpenError_; }
    OpenDetail LastOpenDetail() const override { return lastOpenDetail_; }

    // Win32's codes (on Windows the DCB's own): parityCheck bit 0 enables
    // input parity checking; parity 0 none, 1 odd, 2 even, 3 mark, 4 space;
    // stopBits 0 one, 1 one and a half (sent as two on Linux), 2 two.
    int SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck, std::uint8_t parity,
                      std::uint8_t stopBits) override;
    // For one-byte reads the time-out is readTotalMultiplier +
    // readTotalConstant; 0 for both waits without limit, unless readInterval
    // is 0xFFFFFFFF (return at once). Writes are never timed. On Windows the
    // five fields of COMMTIMEOUTS, in their order.
    int SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier, std::uint32_t readTotalConstant,
                    std::uint32_t writeTotalMultiplier, std::uint32_t writeTotalConstant) override;

    int WriteByte(std::int32_t value) override;
    int ReadByte(std::uint8_t& out) override;
    // The fast link's reads and input drop: a read that waits at most the
    // time-out given (poll(); SetCommTimeouts on Windows, set only when it
    // changes), and the input dropped (tcflush; PurgeComm).
    int ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) override;
    void DropInput() override;
    bool HungUp() const override;
    void Close() override;
    bool IsOpen() const override;

    // Close for a process that is being ended by a signal (on Windows, a
    // console control event): only calls that are safe there, nothing
    // allocated.
    void ReleaseForExit();

#ifndef _WIN32
    // Settings another program changed put back (on Windows nobody else
    // can open the port, so nobody can change them).
    void BeforeRequest() override;

    // Returns when the bytes written have left the UART (where the driver
    // tells), or 0 after kWriteTimeoutMs.
    int Drain() override;

    // The lock file this port holds now ("" when none).
    std::string LockFile() const;

    // Test seam: called with "write" after each write(), "drain" after a
    // drain, "read" as a ReadByte begins and "polled" when its poll() has
    // found a byte to read.
    void (*onSystemCall)(const char* what, void* context) = nullptr;
    void* onSystemCallContext = nullptr;
    // Test seam: when set, the modem-line ioctl (TIOCMBIC or TIOCMBIS with
    // its TIOCM_ bits) goes here instead of to the device, with
    // onSystemCallContext; it returns as ioctl() does, errno set on failure.
    int (*onModemLines)(unsigned long request, int lines, void* context) = nullptr;
    // Test seam: when set, asked instead of kill(pid, 0) whether the process
    // a lock file names lives; it returns as kill() does, errno set on
    // failure (EPERM: it lives, another user's, which root never meets).
    int (*onProcessCheck)(long pid) = nullptr;
#endif

private:
#ifdef _WIN32
    // A read's three COMMTIMEOUTS fields.
    struct ReadTimeouts {
        std::uint32_t interval = 0;
        std::uint32_t multiplier = 0;
        std::uint32_t constant = 0;
        bool operator==(const ReadTimeouts&) const = default;
    };
    bool UseReadTimeouts(const ReadTimeouts& wanted);
    int ReadOne(std::uint8_t& out);

    void* handle_ = nullptr;  // the port's HANDLE; null (never INVALID_HANDLE_VALUE) while closed
    bool hungUp_ = false;
    ReadTimeouts ownRead_;     // as SetTimeouts gave them
    ReadTimeouts activeRead_;  // as the port has them now
#else
    // The lock files that may name a holder of `path` (the device
    // `identity`): true when none names a live process; a stale one is
    // removed. false with the error and its detail set.
    bool CheckLockFiles(const std::string& path, const std::string& identity);
    bool TakeLockFile(const std::string& identity);
    // true for a check that found no holder; else its error and detail set.
    bool Lockable(const LockCheck& check);
    // The modem-line ioctl, through onModemLines when a test has set it.
    int ModemLines(unsigned long request, int lines);
    // One byte within `timeoutMs` (-1: no limit).
    int ReadWaiting(std::uint8_t& out, int timeoutMs);

    int fd_ = -1;
    int readTimeoutMs_ = kReadTimeoutMs;  // -1: no limit
    bool hungUp_ = false;
    bool setExclusive_ = false;  // TIOCEXCL is ours to clear
    bool haveSaved_ = false;     // savedTermios_ holds the port's settings before ours
    termios savedTermios_{};
    bool haveOwn_ = false;  // ownTermios_ holds the settings SetCommParams made
    termios ownTermios_{};
    char lockPath_[PATH_MAX] = {};  // our lock file; fixed so that ReleaseForExit needs no allocation
#endif
    OpenError lastOpenError_ = OpenError::None;
    OpenDetail lastOpenDetail_;
};

}  // namespace ictag
