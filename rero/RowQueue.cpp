#include "rero/RowQueue.h"

#include <algorithm>

namespace ictag {
namespace {

std::uint64_t Key(const ReroId& id) {
    std::uint64_t key = 0;
    for (std::uint8_t byte : id) key = key << 8 | byte;
    return key;
}

}  // namespace

LocalRowQueue::LocalRowQueue(int first, int last) : first_(first), last_(last), fresh_(first) {}

RowClaim LocalRowQueue::Claim(const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t key = Key(card);
    if (const auto held = held_.find(key); held != held_.end()) return {RowClaim::Kind::Held, held->second};
    if (FinishedLocked()) return {};
    int row = 0;
    if (const auto left = left_.find(key); left != left_.end() && free_.count(left->second) != 0) {
        row = left->second;
    } else if (!free_.empty()) {
        row = *free_.begin();
    } else if (last_ == 0 || fresh_ <= last_) {
        row = fresh_++;
    } else {
        return {RowClaim::Kind::Wait, 0};
    }
    free_.erase(row);
    claimed_.insert(row);
    return {RowClaim::Kind::Row, row};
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
