// A scripted serial line with virtual time, for tests of everything above the
// serial port. Time lives in a VirtualClock: a ReadByte with nothing coming
// advances it by the read time-out (200 ms) and costs no real time.
//
// Two ways to play the reader's side:
//
//  - a transcript, read like the line itself:
//        line.AddDevice("/dev/ttyUSB0");
//        line.Expect("02 00 4F 02 F0 00 03 46 0D")        // the request, in hex
//            .Reply(Ack("F0 01 02 20 24 01 0A 1B"))       // the reader's answer
//            .Expect(...).Silence()                        // no answer at all
//            .Expect(...).Reply("02 00 30").After(150).Reply("00 03 35 0D");
//    Every byte written is checked against the Expect steps in order; a byte
//    that differs, or one written when nothing more is expected, fails the
//    test. Reply bytes become readable as soon as the request before them is
//    complete (Reply steps before the first Expect are there from the start),
//    and After(ms) holds back the bytes that follow.
//
//  - a responder: SetResponder(fn) is called with each complete request frame
//    written and returns the reply bytes (empty: silence).
//
// The line also knows which device paths exist and how they open, can make
// the k-th byte written fail, can hang up, and logs everything written with
// its time.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "reader/SerialLine.h"
#include "support/Hex.h"
#include "support/VirtualClock.h"

namespace ictag::test {

class FakeLine final : public SerialLine {
public:
    enum class Device {
        Ok,
        Missing,         // Open fails: no such device
        Permission,      // Open fails: permission denied
        Busy,            // Open fails: another process holds it
        Unconfigurable,  // Open succeeds, SetCommParams fails
        Console,         // Open refuses it: a console device
        OwnTerminal,     // Open refuses it: the program's own terminal
    };

    explicit FakeLine(VirtualClock& clock);
    // Fails the test when requests that the transcript expects were never sent.
    ~FakeLine() override;

    // Paths that Open knows; every other path is Missing. With a list, the
    // n-th Open of the path behaves as its n-th entry, the last one repeating
    // ({Device::Ok, Device::Missing}: opens once, then is gone).
    FakeLine& AddDevice(const std::string& path, Device kind = Device::Ok);
    FakeLine& AddDevice(const std::string& path, std::vector<Device> kinds);

    // What a failed Open of `path` reports besides its error.
    FakeLine& SetOpenDetail(const std::string& path, OpenDetail detail);

    // Transcript steps (see above).
    FakeLine& Expect(std::string_view requestHex);
    FakeLine& Reply(std::string_view hex);
    FakeLine& After(unsigned ms);
    FakeLine& Silence() { return *this; }  // reads as what it is: nothing comes back
    // True when every expected request has been written.
    bool TranscriptDone() const;

    using Responder = std::function<std::vector<std::uint8_t>(const std::uint8_t* request, std::size_t n)>;
    void SetResponder(Responder responder) { responder_ = std::move(responder); }
    // Bytes the reader sends `delayMs` from now (for a responder's split replies).
    void Send(const std::vector<std::uint8_t>& bytes, unsigned delayMs = 0);

    // The device goes away: reads and writes fail at once, and HungUp() is
    // true, until the next Open.
    void HangUp() { hungUp_ = true; }
    // While set, every Open of a known path fails as missing (the reader is
    // unplugged), without using up the path's list of behaviours.
    bool unplugged = false;

    // How many bytes had been written at each Drain, and how many reads came
    // after written bytes that no Drain had seen leave.
    std::vector<std::size_t> drainedAt;
    int undrainedReads = 0;
    // How many bytes had been written at each DropInput, and how many
    // received bytes it dropped in all.
    std::vector<std::size_t> droppedInputAt;
    std::size_t droppedBytes = 0;
    // The time-out of every ReadByteWithin, in order.
    std::vector<unsigned> readsWithin;
    // The k-th WriteByte from now (1: the next) fails; the line stays open.
    void FailWriteAt(int k) { failWriteIn_ = k; }

    // Another program that reads the line: once `stealAfterRequests`
    // request frames have been written, it takes every `stealEvery`-th byte
    // that arrives in reply to the requests after them (0: none), so those
    // replies come with bytes missing.
    int stealEvery = 0;
    std::size_t stealAfterRequests = 0;
    // The other processes that OtherHolders names for the open device.
    std::vector<PortHolder> otherHolders;

    // Everything written, in order, with the virtual time of each byte.
    struct Written {
        std::uint64_t atMs;
        std::uint8_t byte;
    };
    std::vector<Written> written;
    // "open PATH", "open PATH: no device|permission|busy", "params 19200 8 0 0 0",
    // "timeouts 200 200 0 0 0", "close", "write failed".
    std::vector<std::string> events;
    // The bytes written, cut into frames by their length bytes.
    std::vector<std::vector<std::uint8_t>> Requests() const;
    std::string WrittenHex() const;
    // Time of the first byte of each request frame.
    std::vector<std::uint64_t> RequestTimes() const;
    // Problems found (also reported to GoogleTest when `failTest` is set).
    std::vector<std::string> errors;
    bool failTest = true;

    // SerialLine.
    LineResult Open(const std::string& device) override;
    OpenError LastOpenError() const override { return lastOpenError_; }
    OpenDetail LastOpenDetail() const override { return lastOpenDetail_; }
    LineResult Drain() override;
    bool HungUp() const override { return open_ && hungUp_; }
    LineResult SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck,
                             std::uint8_t parity, std::uint8_t stopBits) override;
    LineResult SetTimeouts(std::uint32_t readInterval, std::uint32_t readTotalMultiplier,
                           std::uint32_t readTotalConstant, std::uint32_t writeTotalMultiplier,
                           std::uint32_t writeTotalConstant) override;
    LineResult WriteByte(std::int32_t value) override;
    LineResult ReadByte(std::uint8_t& out) override;
    LineResult ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) override;
    void DropInput() override;
    LineHolders OtherHolders() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    std::string OpenDevice() const { return open_ ? device_ : std::string(); }

private:
    struct Step {
        enum Kind { Expect, Reply, After } kind;
        std::vector<std::uint8_t> bytes;
        unsigned ms = 0;
    };
    struct Incoming {
        std::uint64_t atMs;
        std::uint8_t byte;
    };

    void Pump();
    LineResult Read(std::uint8_t& out, std::uint64_t timeoutMs);
    void CheckAgainstTranscript(std::uint8_t byte);
    void Error(const std::string& text);

    VirtualClock& clock_;
    std::map<std::string, std::vector<Device>> devices_;
    std::map<std::string, std::size_t> opens_;
    Device openKind_ = Device::Ok;
    std::vector<Step> steps_;
    std::size_t step_ = 0;       // next step of the transcript
    std::size_t matched_ = 0;    // bytes of the current Expect written so far
    std::size_t requestNo_ = 0;  // Expect steps completed
    std::uint64_t sendAt_ = 0;   // when the next Reply's bytes become readable
    bool derailed_ = false;      // after the first wrong byte, stop checking
    Responder responder_;
    std::vector<std::uint8_t> pending_;  // request bytes not yet a whole frame (responder)
    std::deque<Incoming> input_;
    bool open_ = false;
    bool hungUp_ = false;
    std::string device_;
    OpenError lastOpenError_ = OpenError::None;
    OpenDetail lastOpenDetail_;
    std::map<std::string, OpenDetail> details_;
    int readTimeoutMs_ = static_cast<int>(kReadTimeoutMs);
    int failWriteIn_ = 0;
    int arrived_ = 0;  // bytes that reached the line while another program was reading it
};

}  // namespace ictag::test
