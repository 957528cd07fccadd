/*
 * Hands out the rows of a run to cards and keeps count of those written. Claim moves a row from
 * free_ to claimed_; Complete then counts it as written, or Release puts it back into free_. Two
 * maps keyed by card remember which row a card holds and which it failed on. Methods that touch
 * changing state take the mutex, and the helpers ending in Locked expect it to be held already,
 * since locking it twice on one thread is not allowed.
 */
#include "rero/RowQueue.h"

namespace ictag {
namespace {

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
        // The first digit ends up highest, as in CardKey, so a card named in text and the same
        // card on a reader get equal keys.
        key = key << 4 | static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace

LocalRowQueue::LocalRowQueue(int first, int last) : first_(first), last_(last), fresh_(first) {
    // With last 0 and a first row of 1 the loop adds nothing, and rows come from fresh_ instead.
    for (int row = first; row <= last; ++row) free_.insert(row);
}

void LocalRowQueue::WrittenBefore(int row) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Erasing doubles as the test: a row told twice or outside the run is not in free_, so it is
    // counted once at most.
    if (last_ == 0 || free_.erase(row) == 0) return;
    kept_.erase(row);
    ++written_;
}

void LocalRowQueue::CutOff(int row, const std::string& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t key = 0;
    if (last_ == 0 || free_.count(row) == 0 || !KeyOfText(card, key)) return;
    left_[key] = row;
    kept_.insert(row);
}

int LocalRowQueue::NextLocked() const {
    if (FinishedLocked()) return 0;
    // Kept rows are passed over at first: with 3 and 4 free and 3 kept, a new card gets 4, and 3
    // only after that.
    for (int row : free_)
        if (kept_.count(row) == 0) return row;
    if (last_ == 0) return fresh_;
    return free_.empty() ? 0 : *free_.begin();  // only rows kept for their cards are left
}

RowClaim LocalRowQueue::Claim(const ReroId& card, bool again) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const std::uint64_t key = CardKey(card);
    if (const auto held = held_.find(key); held != held_.end() && !again) return {RowClaim::Kind::Held, held->second};
    if (FinishedLocked()) return {};
    int row = 0;
    // The remembered row may have gone to another card meanwhile; then this card is served like a
    // new one.
    if (const auto left = left_.find(key); left != left_.end() && free_.count(left->second) != 0) {
        row = left->second;
    } else {
        row = NextLocked();
        if (row == 0) return {RowClaim::Kind::Wait, 0};
    }
    // Only a row never claimed before moves fresh_ on; one given back lies below it.
    if (last_ == 0 && row == fresh_) ++fresh_;
    free_.erase(row);
    kept_.erase(row);
    claimed_.insert(row);
    return {RowClaim::Kind::Row, row};
}

void LocalRowQueue::Complete(int row, const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    // A row not claimed now is ignored, so a repeated call cannot raise the count.
    if (claimed_.erase(row) == 0) return;
    ++written_;
    held_[CardKey(card)] = row;
    left_.erase(CardKey(card));
}

void LocalRowQueue::Release(int row, const ReroId& card) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (claimed_.erase(row) == 0) return;
    free_.insert(row);
    // Not entered in kept_, so another card may take the row first.
    left_[CardKey(card)] = row;
}

void LocalRowQueue::Close() {
    const std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
}

// Rows 3 to 7 are finished at five written; a run without end finishes only by Close.
bool LocalRowQueue::FinishedLocked() const { return closed_ || (last_ > 0 && written_ == last_ - first_ + 1); }

bool LocalRowQueue::Finished() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return FinishedLocked();
}

int LocalRowQueue::Next() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return NextLocked();
}

int LocalRowQueue::FirstNotWritten() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (last_ == 0) return 0;
    int lowest = 0;
    if (!free_.empty()) lowest = *free_.begin();
    // A claimed row is not written yet, so it counts too: with 6 free and 4 claimed the answer is
    // 4.
    if (!claimed_.empty() && (lowest == 0 || *claimed_.begin() < lowest)) lowest = *claimed_.begin();
    return lowest;
}

int LocalRowQueue::Written() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

// Needs no lock, as both bounds are constant.
int LocalRowQueue::Total() const { return last_ == 0 ? 0 : last_ - first_ + 1; }

}  // namespace ictag
