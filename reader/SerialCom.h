// The serial port over POSIX termios (reader/posix): opened exclusively
// (TIOCEXCL and a non-blocking flock, so two instances of this program never
// share a port, even as root), raw 8-bit bytes with no translation and no
// flow control, DTR and RTS held off, one-byte reads that give up after the
// read time-out, synchronous one-byte writes. A hang-up counts as a failed
// read or write.
//
// On Windows (reader/win32) over the communications functions: CreateFileW
// with no sharing (a port that another program holds cannot be opened), the
// line settings in the port's DCB, the time-outs in its COMMTIMEOUTS, and
// one synchronous ReadFile or WriteFile per byte.
#pragma once

#include <cstdint>
#include <string>

#include "reader/SerialLine.h"

namespace ictag {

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
    void Close() override;
    bool IsOpen() const override;

private:
#ifdef _WIN32
    void* handle_ = nullptr;  // the port's HANDLE; null (never INVALID_HANDLE_VALUE) while closed
#else
    int fd_ = -1;
    int readTimeoutMs_ = 200;  // -1: no limit
#endif
    OpenError lastOpenError_ = OpenError::None;
};

}  // namespace ictag
