// A serial line with the reader and a card behind it, for the dialog's tests:
// it answers the handshake, the card poll and the block commands frame by
// frame, with no real time passing (an empty reply queue is a time-out).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "reader/Clock.h"
#include "reader/SerialLine.h"

namespace ictag::test {

class FakeReaderLine : public SerialLine {
public:
    // Devices that open; the reader answers on every one of them.
    std::set<std::string> devices{"/dev/fake-reader"};
    std::uint8_t customerId[2] = {0x12, 0x34};
    bool cardPresent = true;
    std::uint8_t cardId[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::uint8_t memory[256] = {};

    // What was asked of the line.
    std::vector<std::vector<std::uint8_t>> requests;
    std::vector<int> blockWrites;  // block numbers, in order
    int closeCalls = 0;
    // Called when a block write frame has arrived, before it is answered.
    std::function<void(int block)> onBlockWrite;

    int Open(const std::string& device) override;
    OpenError LastOpenError() const override { return lastError_; }
    int SetCommParams(std::uint32_t, std::uint8_t, std::int32_t, std::uint8_t, std::uint8_t) override;
    int SetTimeouts(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override;
    int WriteByte(std::int32_t value) override;
    int ReadByte(std::uint8_t& out) override;
    void Close() override;
    bool IsOpen() const override { return open_; }

private:
    void Answer(const std::vector<std::uint8_t>& request);
    void Reply(std::initializer_list<std::uint8_t> data);
    void Reply(const std::vector<std::uint8_t>& data);

    bool open_ = false;
    OpenError lastError_ = OpenError::None;
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> replies_;
    std::size_t next_ = 0;
};

// Waits cost nothing; the time only moves forward.
class InstantClock : public Clock {
public:
    void SleepMs(unsigned ms) override { now_ += ms; }
    std::uint64_t NowMs() override { return now_ += 1; }

private:
    std::uint64_t now_ = 0;
};

}  // namespace ictag::test
