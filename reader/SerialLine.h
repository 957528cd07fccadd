// The operations of a serial port as the protocol code uses them. CSerialCom
// implements them over termios; tests implement them with a scripted line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ictag {

// The port's read time-out, set when a port is opened for the reader: one
// read waits this long for a byte, and this much silence ends a reply.
inline constexpr unsigned kReadTimeoutMs = 200;

// The longest a write waits for room, and a drain for the bytes written to
// leave: far more than a request takes at the slowest baud rate, so that
// only a line that has stopped (flow control that another program turned
// on, say) ends there.
inline constexpr unsigned kWriteTimeoutMs = 1000;

// Why the last Open failed, so that discovery can tell the operator why a
// path was not used. Console and OwnTerminal are terminals that are never a
// reader: the system console (or a virtual console), and the terminal this
// program runs in.
enum class OpenError {
    None,
    NoDevice,     // no such file (or a link to nothing)
    NotTerminal,  // a file, a FIFO, a directory, a device that is no terminal
    Loop,         // symbolic links that lead round in a loop
    Busy,         // another program holds it (holderPid when known)
    Permission,
    Console,
    OwnTerminal,
    PtyMultiplexer,  // /dev/ptmx: opening it makes a new pseudo-terminal, whose other end nobody holds
    LockFile,        // its lock file is no regular file of a lock file's size (lockFile)
    StaleLock,       // a lock file of a process that has ended, which we may not remove (lockFile, lockOwner)
    Exclusive,       // in exclusive mode, with no process holding it open
    Other,           // reason says why
};

// What the last failed Open learnt about the device, for the operator.
struct OpenDetail {
    std::string identity;  // the device itself (a link's target); empty: unknown
    std::string owner;     // for Permission: the device's owner and group
    std::string group;
    long holderPid = 0;       // for Busy, StaleLock: the process that holds it (held it), when known
    std::string lockFile{};   // for LockFile, StaleLock, and Busy when a lock file names the holder
    std::string lockOwner{};  // for StaleLock: the lock file's owner
    std::string reason{};     // for Other: the system's words
    // For Exclusive: processes of other users that we may not look into
    // might hold it (we are not root); none that we can see does.
    bool holdersUnseen = false;
};

// A process other than this one that has a port's device open.
struct PortHolder {
    long pid = 0;
    std::string command;  // its name, "python3"
};

// The device of an open port and the other processes that have it open.
struct LineHolders {
    std::string device;  // the device itself (a link's target)
    std::vector<PortHolder> holders;
};

// What one operation on the line came to.
enum class LineResult {
    Done,      // opened, set, sent, drained; a read: a byte came
    TimedOut,  // a read: nothing came within its time-out
    Failed,    // not done: the port is closed, or the device refused it or is gone (HungUp says which)
};

class SerialLine {
public:
    virtual ~SerialLine() = default;

    // Opens a device by path. Failed: the line stays closed, and
    // LastOpenError says why.
    virtual LineResult Open(const std::string& device) = 0;
    virtual OpenError LastOpenError() const { return OpenError::Other; }
    virtual OpenDetail LastOpenDetail() const { return {}; }

    virtual LineResult SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck,
                                     std::uint8_t parity, std::uint8_t stopBits) = 0;
    virtual LineResult SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                                   std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                                   std::uint32_t writeTotalConstant) = 0;

    // Sends the low 8 bits of `value`.
    virtual LineResult WriteByte(std::int32_t value) = 0;
    // Done and the byte in `out`; else out = 0: TimedOut when nothing came
    // within the read time-out, Failed on failure or on a closed port.
    virtual LineResult ReadByte(std::uint8_t& out) = 0;

    // For a link that ends a reply before the port's own read time-out: a
    // ReadByte that waits at most `timeoutMs` (0: only a byte already there).
    // A port that cannot set it per read keeps its own time-out, which is
    // slower but never wrong.
    virtual LineResult ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) {
        (void)timeoutMs;
        return ReadByte(out);
    }
    // Drops the bytes received and not yet read. A port that cannot leaves
    // them, and they are read as the start of the next reply.
    virtual void DropInput() {}
    // A request is about to be sent: line settings that another program
    // changed since they were set are put back.
    virtual void BeforeRequest() {}

    // Waits until every byte written has left the port. A port whose writes
    // return only when the byte has gone needs nothing more.
    virtual LineResult Drain() { return LineResult::Done; }
    // True once a read or write found the device gone (unplugged, hung up);
    // until the next Open.
    virtual bool HungUp() const { return false; }

    // The other processes that have the open port's device open too (a
    // program that reads the line without a lock and takes bytes of the
    // replies), looked up when asked: for when replies come with bytes
    // missing. No holders when none is seen, the port is closed, or the
    // platform cannot have any (Windows opens a port for one program only).
    virtual LineHolders OtherHolders() { return {}; }

    // May be called any number of times.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
};

}  // namespace ictag
