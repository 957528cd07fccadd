// The serial port over POSIX termios. A port is taken only when nobody else
// uses it: never a console or this program's own terminal, not while a UUCP
// lock file names a live process or another holder has it in exclusive mode
// (TIOCEXCL). While open it is held exclusively (TIOCEXCL, a non-blocking
// flock so two instances of this program never share it even as root, and
// a lock file of our own); Close gives all of it back and restores the line
// settings the port had. Raw 8-bit bytes with no translation and no flow
// control, DTR and RTS held off, one-byte reads that give up after the read
// time-out, synchronous one-byte writes. A hang-up counts as a failed read
// or write and is remembered (HungUp).
#pragma once

#ifndef _WIN32
#include <limits.h>
#include <termios.h>
#endif

#include <cstdint>
#include <string>

#include "reader/SerialLine.h"

namespace ictag {

// Where lock files go: $ICTAG_LOCK_DIR when set (for tests), else the
// system's lock directory.
inline constexpr const char* kLockDirEnvironment = "ICTAG_LOCK_DIR";
inline constexpr const char* kDefaultLockDir = "/run/lock";

class CSerialCom final : public SerialLine {
public:
    CSerialCom() = default;
    ~CSerialCom() override;
    CSerialCom(const CSerialCom&) = delete;
    CSerialCom& operator=(const CSerialCom&) = delete;

    // `device` is a path such as /dev/ttyUSB0. A port already open on this
    // object is closed first. Never waits for a carrier.
    int Open(const std::string& device) override;
    OpenError LastOpenError() const override { return lastOpenError_; }
    OpenDetail LastOpenDetail() const override { return lastOpenDetail_; }

    // Win32-style arguments: parityCheck bit 0 enables input parity checking;
    // parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stopBits 0 one, 1 one and
    // a half (sent as two), 2 two.
    int SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck, std::uint8_t parity,
                      std::uint8_t stopBits) override;
    // For one-byte reads the time-out is readTotalMultiplier +
    // readTotalConstant; 0 for both waits without limit, unless readInterval
    // is 0xFFFFFFFF (return at once). Writes are never timed.
    int SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier, std::uint32_t readTotalConstant,
                    std::uint32_t writeTotalMultiplier, std::uint32_t writeTotalConstant) override;

    int WriteByte(std::int32_t value) override;
    int ReadByte(std::uint8_t& out) override;
#ifndef _WIN32
    // The fast link's reads and input drop: poll() with the time-out given,
    // tcflush of the input. (A port for Windows would set the read time-out
    // per read with SetCommTimeouts and drop input with PurgeComm; without
    // them it keeps SerialLine's defaults.)
    int ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) override;
    void DropInput() override;
#endif
    // tcdrain: returns when the bytes written have left the UART.
    int Drain() override;
    bool HungUp() const override;
    void Close() override;
    bool IsOpen() const override;

    // Close for a process that is being ended by a signal: only calls that
    // are safe in a signal handler, nothing allocated.
    void ReleaseForExit();

    // The lock file this port holds now ("" when none).
    std::string LockFile() const;

    // Test seam: called with "write" after each write(), "drain" after
    // tcdrain() and "read" as a ReadByte begins.
    void (*onSystemCall)(const char* what, void* context) = nullptr;
    void* onSystemCallContext = nullptr;

private:
#ifndef _WIN32
    bool TakeLockFile(const std::string& identity);
    // One byte within `timeoutMs` (-1: no limit).
    int ReadWaiting(std::uint8_t& out, int timeoutMs);

    int fd_ = -1;
    int readTimeoutMs_ = kReadTimeoutMs;  // -1: no limit
    bool hungUp_ = false;
    bool setExclusive_ = false;   // TIOCEXCL is ours to clear
    bool haveSaved_ = false;      // savedTermios_ holds the port's settings before ours
    termios savedTermios_{};
    char lockPath_[PATH_MAX] = {};  // our lock file; fixed so that ReleaseForExit needs no allocation
#endif
    OpenError lastOpenError_ = OpenError::None;
    OpenDetail lastOpenDetail_;
};

}  // namespace ictag
