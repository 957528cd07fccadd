// Finds the reader on COM1 to COM31 by its four-request handshake and leaves
// its port open. COM n is the n-th device path of the list given; an empty
// path (or none) is a COM number with no device.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Operator.h"
#include "reader/Clock.h"
#include "reader/ReaderLink.h"
#include "reader/ReaderState.h"

namespace ictag {

inline constexpr int kComPortCount = 31;

// The prompt shown when no port answers; the scan adds one line per device
// that exists but was not used: no permission, busy with another program
// (or with a lock file that cannot be used, or left in exclusive mode), a
// console or this program's own terminal; and, for paths the user named,
// one per path that is no port; then one per port whose replies came with
// bytes missing while other processes hold it, naming them.
inline constexpr const char* kNoReaderMessage =
    "Ostrel RERize Riruveが接続されていません。接続を確認して再試行ボタンを押してください";
// The same where there is no button to press (the command line).
inline constexpr const char* kNoReaderCommandLineMessage =
    "Ostrel RERize Riruveが接続されていません。接続を確認してください";

// The device-information line that the handshake's first reply gives,
// "OSTLVer=0102, OSTLDate=200401, OSTLCID=0A1B", with its terminating zero:
// every figure is two hexadecimal digits a byte, so the line has one length.
inline constexpr int kDeviceLineSize = 44;

// What a scan found: where the reader is and what it told of itself.
struct FoundReader {
    int comNumber = 0;   // 1..31; 0 when the last scan found no reader
    std::string device;  // the device path of that COM number
    CustomerId customerId{};
    char deviceLine[kDeviceLineSize] = {};  // empty when comNumber is 0
};

// The device paths of COM1, COM2, ... as they are now.
using PortSource = std::function<std::vector<std::string>()>;

class ReaderDiscovery {
public:
    // A fixed list of device paths.
    ReaderDiscovery(ReaderLink& link, ReaderState& state, Operator& op, Clock& clock, std::vector<std::string> ports);
    // Device paths asked for afresh at the start of every scan round, so that
    // a reader plugged in before Retry is found.
    ReaderDiscovery(ReaderLink& link, ReaderState& state, Operator& op, Clock& clock, PortSource ports);

    // Scans COM1 to COM31 until a reader is identified: true, its port stays
    // open, IDC_CUSTOMER_ID shows the customer ID and IDC_DUMP_TEXT the
    // device-information line, and Found() holds them. When no port
    // answers, asks the operator (Retry/Cancel): Retry scans again from
    // COM1, Cancel returns false and the caller ends the process with
    // status 1.
    bool ConnectReader();
    // One round over COM1 to COM31, without the prompt: true as
    // ConnectReader. `stop`, when set, is asked before each port; true ends
    // the round (false).
    bool ScanRound(const std::function<bool()>& stop = {});
    // The no-reader prompt's text for the last round.
    std::string NoReaderMessage() const;
    // Opens and configures the port named "COMn". 1 open, 0 not (closed).
    int OpenReaderPort(std::string name);
    // The handshake on the open port: 1 identified, 2 try this port once
    // more, 0 give up this port.
    int HandshakeReader();

    // What the last scan found (a COM number of 0 when it found no reader).
    const FoundReader& Found() const { return found_; }

    // The paths were named by the user (--port, ICTAG_PORTS), not found on
    // the machine: the no-reader prompt also says why each path that is no
    // port was not used (no such file, not a terminal, a loop of links).
    void SetPortsNamed(bool named) { portsNamed_ = named; }

private:
    ReaderLink& link_;
    ReaderState& state_;
    Operator& op_;
    Clock& clock_;
    PortSource source_;
    std::vector<std::string> ports_;
    // A device skipped in this round, and why; one entry per device (a link
    // and its target are one).
    struct Skipped {
        std::string device;
        OpenError error;
        OpenDetail detail;
    };
    std::vector<Skipped> skipped_;
    // Ports whose replies came with bytes missing, and the other processes
    // that hold them (OtherReadersText), in this round.
    std::vector<std::string> otherReaders_;
    // The line of the last first reply that passed its check.
    char deviceLine_[kDeviceLineSize] = {};
    FoundReader found_;
    bool portsNamed_ = false;
};

}  // namespace ictag
