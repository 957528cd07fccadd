// A log file in memory for the tests of the card log and the runs: it takes
// `room` more bytes and then fails as a full disk does; its syncs and cuts
// can be made to fail too. Header only, for the tests that link the card
// operations (rero).
#pragma once

#include <cstring>
#include <string>

#include "rero/CardLog.h"

namespace ictag::test {

struct MemoryLog : LogSink {
    std::string* bytes;
    long long room = 1 << 20;
    bool regular = true;  // false: a terminal or a pipe, which has no size
    bool syncFails = false;
    bool cutFails = false;
    std::string reason;

    explicit MemoryLog(std::string* b) : bytes(b) {}
    long long Size() override { return regular ? static_cast<long long>(bytes->size()) : -1; }
    long long ReadAt(long long offset, char* out, std::size_t size) override {
        const std::string part = bytes->substr(static_cast<std::size_t>(offset), size);
        std::memcpy(out, part.data(), part.size());
        return static_cast<long long>(part.size());
    }
    long long Append(const char* data, std::size_t size) override {
        if (room == 0) {
            reason = "No space left on device";
            return -1;
        }
        const std::size_t taken = size < static_cast<std::size_t>(room) ? size : static_cast<std::size_t>(room);
        bytes->append(data, taken);
        room -= static_cast<long long>(taken);
        return static_cast<long long>(taken);
    }
    bool Sync() override {
        if (syncFails) reason = "Input/output error";
        return !syncFails;
    }
    bool CutTo(long long size) override {
        if (cutFails) {
            reason = "Operation not permitted";
            return false;
        }
        bytes->resize(static_cast<std::size_t>(size));
        return true;
    }
    std::string Reason() const override { return reason; }
};

}  // namespace ictag::test
