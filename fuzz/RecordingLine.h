// A serial line between the code under test and the scripted line that
// notes, exchange by exchange, which bytes were written and which were read,
// so that a fuzz target can tell what one exchange really received.
// An exchange starts with the first byte written after a read or after a
// write that failed (an exchange gives up at its first failed write), or
// where the target says so with Begin(). Reads after an exchange's reply
// has ended (after a read that got nothing, or after 256 bytes) are the wait
// for a quiet line that follows a failed exchange: they are noted apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reader/ReaderFrame.h"
#include "reader/SerialLine.h"

namespace ictag::fuzz {

class RecordingLine final : public SerialLine {
public:
    struct Exchange {
        std::vector<std::uint8_t> written;
        std::vector<std::uint8_t> read;
        int writeFailures = 0;
        int readsWithNothing = 0;
        std::vector<std::uint8_t> dropped;
        int droppingReads = 0;
        bool hungUp = false;  // the line was found hung up by this exchange
    };

    explicit RecordingLine(SerialLine& line) : line_(line) {}

    std::vector<Exchange> exchanges;
    void Begin() {
        exchanges.emplace_back();
        reading_ = failed_ = false;
    }

    LineResult Open(const std::string& device) override { return line_.Open(device); }
    OpenError LastOpenError() const override { return line_.LastOpenError(); }
    OpenDetail LastOpenDetail() const override { return line_.LastOpenDetail(); }
    LineResult Drain() override { return line_.Drain(); }
    bool HungUp() const override { return line_.HungUp(); }
    LineResult SetCommParams(std::uint32_t baudRate, std::uint8_t byteSize, std::int32_t parityCheck,
                             std::uint8_t parity, std::uint8_t stopBits) override {
        return line_.SetCommParams(baudRate, byteSize, parityCheck, parity, stopBits);
    }
    LineResult SetTimeouts(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                           std::uint32_t e) override {
        return line_.SetTimeouts(a, b, c, d, e);
    }
    LineResult WriteByte(std::int32_t value) override {
        if (exchanges.empty() || reading_ || failed_) Begin();
        const LineResult result = line_.WriteByte(value);
        const bool ok = result == LineResult::Done;
        if (ok) exchanges.back().written.push_back(static_cast<std::uint8_t>(value & 0xFF));
        else
            ++exchanges.back().writeFailures;
        failed_ = !ok;
        exchanges.back().hungUp = exchanges.back().hungUp || line_.HungUp();
        return result;
    }
    LineResult ReadByte(std::uint8_t& out) override { return Noted(out, line_.ReadByte(out)); }
    // A read with its own time-out (the fast link's guard) counts as any read.
    LineResult ReadByteWithin(std::uint8_t& out, unsigned timeoutMs) override {
        return Noted(out, line_.ReadByteWithin(out, timeoutMs));
    }
    void DropInput() override { line_.DropInput(); }
    void Close() override { line_.Close(); }
    bool IsOpen() const override { return line_.IsOpen(); }

private:
    LineResult Noted(std::uint8_t& out, LineResult ok) {
        if (exchanges.empty()) exchanges.emplace_back();
        reading_ = true;
        Exchange& x = exchanges.back();
        if (x.readsWithNothing > 0 || x.read.size() >= static_cast<std::size_t>(kMaxReplyBytes)) {
            ++x.droppingReads;
            if (ok == LineResult::Done) x.dropped.push_back(out);
        } else if (ok == LineResult::Done) {
            x.read.push_back(out);
        } else {
            ++x.readsWithNothing;
        }
        x.hungUp = x.hungUp || line_.HungUp();
        return ok;
    }

    SerialLine& line_;
    bool reading_ = false;
    bool failed_ = false;
};

}  // namespace ictag::fuzz
