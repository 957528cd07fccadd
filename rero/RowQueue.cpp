#include "rero/RowQueue.h"

#include <algorithm>

namespace ictag {
namespace {

std::uint64_t Key(const ReroId& id) {
    std::uint64_t key = 0;
    for (std::uint8_t byte : id) key = key << 8 | byte;
    return key;
}

// The key of a card ID written as 16 hexadecimal digits; false for any other text.
bool KeyOfText(const std::string& text, std::uint64_t& key) {
    if (text.size() != 2 * sizeof(ReroId)) return false;
    key = 0;
    for (char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return false;
        key = key << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace

LocalRowQueue::LocalRowQueue(int first, int last) : first_(first), last_(last), fresh_(first) {}

void LocalRowQueue::WrittenBefore(int row) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (row < first_ || (last_ > 0 && row > last_) || row < fresh_ || !before_.insert(row).second) return;
    ++written_;
    while (before_.count(fresh_) != 0) before_.erase(fresh_++);
}

void LocalRowQueue::CutOff(int row, const std::string& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (std::uint64_t key = 0; KeyOfText(card, key)) left_[key] = row;
}

RowClaim LocalRowQueue::Claim(const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t key = Key(card);
    if (const auto held = held_.find(key); held != held_.end()) return {RowClaim::Kind::Held, held->second};
    if (FinishedLocked()) return {};
    int row = 0;
    if (const auto left = left_.find(key); left != left_.end() && IsFreeLocked(left->second)) {
        row = left->second;
        if (row == fresh_) ++fresh_;
        else if (row > fresh_) {
            // A row not reached yet: the rows below it stay free.
            for (int r = fresh_; r < row; ++r)
                if (before_.count(r) == 0) free_.insert(r);
            fresh_ = row + 1;
        }
    } else if (!free_.empty()) {
        row = *free_.begin();
    } else if (last_ == 0 || fresh_ <= last_) {
        row = fresh_++;
    } else {
        return {RowClaim::Kind::Wait, 0};
    }
    free_.erase(row);
    claimed_.insert(row);
    // Past the rows written before the run.
    while (before_.count(fresh_) != 0) before_.erase(fresh_++);
    return {RowClaim::Kind::Row, row};
}

bool LocalRowQueue::IsFreeLocked(int row) const {
    if (free_.count(row) != 0) return true;
    return row >= fresh_ && (last_ == 0 || row <= last_) && before_.count(row) == 0 && claimed_.count(row) == 0;
}

void LocalRowQueue::Complete(int row, const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_.erase(row) == 0) return;
    ++written_;
    held_[Key(card)] = row;
    left_.erase(Key(card));
}

void LocalRowQueue::Release(int row, const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_.erase(row) == 0) return;
    free_.insert(row);
    left_[Key(card)] = row;
}

void LocalRowQueue::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

bool LocalRowQueue::FinishedLocked() const { return closed_ || (last_ > 0 && written_ == last_ - first_ + 1); }

bool LocalRowQueue::Finished() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return FinishedLocked();
}

int LocalRowQueue::NextLocked() const {
    if (FinishedLocked()) return 0;
    if (!free_.empty()) return *free_.begin();
    return last_ == 0 || fresh_ <= last_ ? fresh_ : 0;
}

int LocalRowQueue::Next() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return NextLocked();
}

int LocalRowQueue::FirstNotWritten() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (last_ == 0 || written_ == last_ - first_ + 1) return 0;
    int lowest = fresh_ <= last_ ? fresh_ : last_ + 1;
    if (!free_.empty()) lowest = std::min(lowest, *free_.begin());
    if (!claimed_.empty()) lowest = std::min(lowest, *claimed_.begin());
    return lowest <= last_ ? lowest : 0;
}

int LocalRowQueue::Written() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

int LocalRowQueue::Total() const { return last_ == 0 ? 0 : last_ - first_ + 1; }

}  // namespace ictag
