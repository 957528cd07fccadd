#include "reader/SerialCom.h"

#include <windows.h>

#include "platform/win32/Utf16.h"
#include "reader/win32/ComDeviceName.h"

namespace ictag {
namespace {

OpenError OpenErrorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_BAD_UNIT:
        case ERROR_NOT_READY:
            return OpenError::NoDevice;
        // Opened with no sharing: a port that another program holds refuses
        // access. Windows has no per-user rights on COM ports to tell apart.
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return OpenError::Busy;
        default:
            return OpenError::Other;
    }
}

HANDLE Handle(void* handle) { return static_cast<HANDLE>(handle); }

// Whether a failed ReadFile or WriteFile means that the device went away
// (a USB adapter unplugged, its driver gone). Some drivers fail the calls
// with errors that can mean other things too: those count only when the
// port's own settings can no longer be read either.
bool DeviceGone(HANDLE h, DWORD error) {
    switch (error) {
        case ERROR_DEVICE_REMOVED:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_BAD_COMMAND:
        case ERROR_GEN_FAILURE:
        case ERROR_INVALID_HANDLE:
        case ERROR_FILE_NOT_FOUND:
            return true;
        case ERROR_NOT_READY:
        case ERROR_ACCESS_DENIED:
        case ERROR_OPERATION_ABORTED: {
            DCB dcb{};
            dcb.DCBlength = sizeof dcb;
            return GetCommState(h, &dcb) == 0;
        }
        default:
            return false;
    }
}

// After a read that timed out: some drivers (and Wine, once the terminal
// behind a COM port is gone) let reads time out on a device that has gone.
// The port's status then cannot be read either.
bool SilentlyGone(HANDLE h) {
    DWORD errors = 0;
    COMSTAT status{};
    if (ClearCommError(h, &errors, &status) != 0) return false;
    return DeviceGone(h, GetLastError());
}

}  // namespace

CSerialCom::~CSerialCom() { Close(); }

std::wstring ComDeviceName(const std::string& port) {
    std::wstring name = Utf8ToUtf16(port);
    if (!name.empty() && name[0] == L'\\') return name;
    return L"\\\\.\\" + name;
}

LineResult CSerialCom::Open(const std::string& device) {
    Close();
    lastOpenError_ = OpenError::None;
    lastOpenDetail_ = {};
    if (device.empty()) {
        lastOpenError_ = OpenError::NoDevice;
        return LineResult::Failed;
    }
    const HANDLE h = CreateFileW(ComDeviceName(device).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        lastOpenError_ = OpenErrorOf(GetLastError());
        return LineResult::Failed;
    }
    // Never send frames to something that is not a character device (a
    // file named in ICTAG_PORTS, say).
    if (GetFileType(h) != FILE_TYPE_CHAR) {
        CloseHandle(h);
        lastOpenError_ = OpenError::NoDevice;
        return LineResult::Failed;
    }
    handle_ = h;
    hungUp_ = false;
    // Until SetTimeouts, reads keep the time-outs the port came with.
    COMMTIMEOUTS timeouts{};
    if (GetCommTimeouts(h, &timeouts)) {
        ownRead_ = {timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                    timeouts.ReadTotalTimeoutConstant};
    }
    activeRead_ = ownRead_;
    return LineResult::Done;
}

LineResult CSerialCom::SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck,
                                     std::uint8_t parity, std::uint8_t stopBits) {
    if (handle_ == nullptr) return LineResult::Failed;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(Handle(handle_), &dcb)) return LineResult::Failed;
    dcb.BaudRate = baudRate;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;
    dcb.fBinary = 1;
    dcb.fParity = static_cast<DWORD>(parityCheck & 1);
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
    if (!SetCommState(Handle(handle_), &dcb)) return LineResult::Failed;
    // What came before the line was ours is no answer to us: the late reply
    // to a program that was stopped mid-exchange, say.
    DropInput();
    return LineResult::Done;
}

LineResult CSerialCom::SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                                   std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                                   std::uint32_t writeTotalConstant) {
    if (handle_ == nullptr) return LineResult::Failed;
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(Handle(handle_), &timeouts)) return LineResult::Failed;
    timeouts.ReadIntervalTimeout = readInterval;
    timeouts.ReadTotalTimeoutMultiplier = readTotalMultiplier;
    timeouts.ReadTotalTimeoutConstant = readTotalConstant;
    timeouts.WriteTotalTimeoutMultiplier = writeTotalMultiplier;
    timeouts.WriteTotalTimeoutConstant = writeTotalConstant;
    if (!SetCommTimeouts(Handle(handle_), &timeouts)) return LineResult::Failed;
    ownRead_ = activeRead_ = ReadTimeouts{readInterval, readTotalMultiplier, readTotalConstant};
    return LineResult::Done;
}

// The port keeps the read time-outs it was given last, so they are set only
// when a read wants others than the one before it: a fast exchange sets its
// guard once for its reads after the frame, and the next request's ReadByte
// sets the port's own back.
bool CSerialCom::UseReadTimeouts(const ReadTimeouts& wanted) {
    if (wanted == activeRead_) return true;
    COMMTIMEOUTS timeouts{};
    if (!GetCommTimeouts(Handle(handle_), &timeouts)) return false;
    timeouts.ReadIntervalTimeout = wanted.interval;
    timeouts.ReadTotalTimeoutMultiplier = wanted.multiplier;
    timeouts.ReadTotalTimeoutConstant = wanted.constant;
    if (!SetCommTimeouts(Handle(handle_), &timeouts)) return false;
    activeRead_ = wanted;
    return true;
}

LineResult CSerialCom::WriteByte(std::int32_t value) {
    if (handle_ == nullptr) return LineResult::Failed;
    const unsigned char byte = static_cast<unsigned char>(value & 0xFF);
    DWORD written = 0;
    if (WriteFile(Handle(handle_), &byte, 1, &written, nullptr) && written == 1) return LineResult::Done;
    if (DeviceGone(Handle(handle_), GetLastError())) hungUp_ = true;
    return LineResult::Failed;
}

LineResult CSerialCom::ReadByte(std::uint8_t& out) {
    out = 0;
    if (handle_ == nullptr || !UseReadTimeouts(ownRead_)) return LineResult::Failed;
    return ReadOne(out);
}

LineResult CSerialCom::ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) {
    out = 0;
    if (handle_ == nullptr) return LineResult::Failed;
    // 0: only a byte that is already there (MAXDWORD, 0, 0 returns at once;
    // a total of 0 alone would wait without limit).
    const ReadTimeouts wanted = timeoutMs == 0 ? ReadTimeouts{MAXDWORD, 0, 0} : ReadTimeouts{0, 0, timeoutMs};
    if (!UseReadTimeouts(wanted)) return LineResult::Failed;
    return ReadOne(out);
}

LineResult CSerialCom::ReadOne(std::uint8_t& out) {
    unsigned char byte = 0;
    DWORD read = 0;
    if (!ReadFile(Handle(handle_), &byte, 1, &read, nullptr)) {
        if (DeviceGone(Handle(handle_), GetLastError())) hungUp_ = true;
        return LineResult::Failed;
    }
    if (read != 1) {  // the read time-out, or a device that went away silently
        if (SilentlyGone(Handle(handle_))) hungUp_ = true;
        return hungUp_ ? LineResult::Failed : LineResult::TimedOut;
    }
    out = byte;
    return LineResult::Done;
}

void CSerialCom::DropInput() {
    if (handle_ != nullptr) PurgeComm(Handle(handle_), PURGE_RXCLEAR);
}

bool CSerialCom::HungUp() const { return handle_ != nullptr && hungUp_; }

bool CSerialCom::IsOpen() const { return handle_ != nullptr; }

// CloseHandle is all there is to give back, and may be called from a
// console control handler's thread.
void CSerialCom::ReleaseForExit() {
    void* const handle = handle_;
    handle_ = nullptr;
    hungUp_ = false;
    if (handle != nullptr) CloseHandle(Handle(handle));
}

void CSerialCom::Close() { ReleaseForExit(); }

}  // namespace ictag
