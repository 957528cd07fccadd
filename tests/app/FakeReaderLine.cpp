/*
 * Plays a reader and a card in memory behind the serial line interface. WriteByte gathers bytes in
 * pending_ until a frame is whole, records it and passes it to Answer at once; Answer works on the
 * card memory and queues a frame through Reply, which ReadByte hands out byte by byte. When Answer
 * stays silent, ReadByte finds nothing and returns 0. Open has to come first, and both Open and
 * Close drop half a frame and unread replies.
 */
#include "FakeReaderLine.h"

#include <algorithm>

namespace ictag::test {

int FakeReaderLine::Open(const std::string& device) {
    if (!devices.count(device)) {
        lastError_ = OpenError::NoDevice;
        return 0;
    }
    open_ = true;
    lastError_ = OpenError::None;
    pending_.clear();
    replies_.clear();
    next_ = 0;
    return 1;
}

int FakeReaderLine::SetCommParams(std::uint32_t, std::uint8_t, std::int32_t, std::uint8_t, std::uint8_t) {
    return open_ ? 1 : 0;
}

int FakeReaderLine::SetTimeouts(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return open_ ? 1 : 0;
}

int FakeReaderLine::WriteByte(std::int32_t value) {
    if (!open_) return 0;
    pending_.push_back(static_cast<std::uint8_t>(value));
    // STX 00 command L data... ETX sum CR: whole once L + 7 bytes are in.
    if (pending_.size() >= 4 && pending_.size() == static_cast<std::size_t>(pending_[3]) + 7) {
        std::vector<std::uint8_t> request;
        // Empties pending_ before answering, so the next byte starts a new frame.
        request.swap(pending_);
        requests.push_back(request);
        Answer(request);
    }
    return 1;
}

int FakeReaderLine::ReadByte(std::uint8_t& out) {
    out = 0;
    if (!open_ || next_ >= replies_.size()) return 0;
    out = replies_[next_++];
    if (next_ == replies_.size()) {
        replies_.clear();
        next_ = 0;
    }
    return 1;
}

void FakeReaderLine::Close() {
    ++closeCalls;
    open_ = false;
    pending_.clear();
    replies_.clear();
    next_ = 0;
}

void FakeReaderLine::Reply(std::initializer_list<std::uint8_t> data) { Reply(std::vector<std::uint8_t>(data)); }

void FakeReaderLine::Reply(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> frame{0x02, 0x00, 0x30, static_cast<std::uint8_t>(data.size())};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0x03);
    // The sum covers STX to ETX, modulo 256. An empty reply is 02 00 30 00 03, sum 35, then 0D.
    std::uint8_t sum = 0;
    for (std::uint8_t b : frame) sum = static_cast<std::uint8_t>(sum + b);
    frame.push_back(sum);
    frame.push_back(0x0D);
    replies_.insert(replies_.end(), frame.begin(), frame.end());
}

void FakeReaderLine::Answer(const std::vector<std::uint8_t>& r) {
    const std::uint8_t command = r[2];
    // A whole frame has at least 7 bytes, so data[0] can be read even when L is 0; it is then the
    // ETX.
    const std::uint8_t* data = r.data() + 4;
    if (command == 0x4F && data[0] == 0xF0) {
        Reply({0xF0, 0x01, 0x02, 0x24, 0x01, 0x15, customerId[0], customerId[1]});
    } else if (command == 0x4F || command == 0x7F) {
        Reply({});
    } else if (command == 0x78 && data[0] == 0x01) {
        if (!cardPresent) return;
        std::vector<std::uint8_t> reply{0x00, 0x01};
        reply.insert(reply.end(), cardId, cardId + 8);
        Reply(reply);
    } else if (command == 0x78 && data[0] == 0xA1 && r.size() == 23) {
        const int block = data[1];
        // Recorded before the checks below, so a refused block is listed too.
        blockWrites.push_back(block);
        if (onBlockWrite) onBlockWrite(block);
        if (!cardPresent || !std::equal(cardId, cardId + 8, data + 8) || block > 63) return;
        std::copy(data + 3, data + 7, memory + 4 * block);
        Reply({});
    } else if (command == 0x78 && data[0] == 0x23 && r.size() == 19) {
        const int first = data[1];
        // A read takes four blocks: from 60 it ends at 4 * 60 + 16 = 256, the end of the memory.
        if (!cardPresent || !std::equal(cardId, cardId + 8, data + 4) || first > 60) return;
        std::vector<std::uint8_t> reply{0x00};
        reply.insert(reply.end(), memory + 4 * first, memory + 4 * first + 16);
        Reply(reply);
    }
}

}  // namespace ictag::test
