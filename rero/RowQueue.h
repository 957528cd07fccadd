// What the readers of one run share: the rows still to be written. Each
// reader claims a row when a card is laid on it, and completes it when the
// card was written well or releases it when not, so that no row goes on two
// cards and none is left out. A run on one reader has a queue of its own;
// a run on several readers, or on several stations, shares one.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "reader/ReaderCommands.h"

namespace ictag {

// A card's ID as one number, for maps of cards.
inline std::uint64_t CardKey(const ReroId& id) {
    std::uint64_t key = 0;
    for (std::uint8_t byte : id) key = key << 8 | byte;
    return key;
}

// What a claim gave the card that was laid.
struct RowClaim {
    enum class Kind {
        Row,   // `row` is the card's to write
        Held,  // the card holds `row`, written well in this run: it gets no other
        Wait,  // every row left is being written on another reader (one may come back)
        Done,  // nothing is left to claim: every row is written, or the run was closed
    };
    Kind kind = Kind::Done;
    int row = 0;
};

// The rows of a run: a list's rows from the first to write, or, for a form
// written to N cards, the cards 1 to N (then each card is a row). Every call
// may come from any reader's thread.
class RowQueue {
public:
    virtual ~RowQueue() = default;
    // A row for the card `card` just laid: the row it was given before and
    // did not finish, while that row is free; else the lowest row neither
    // written nor claimed. `again`: the operator chose to write a card that
    // holds a row of this run once more (a run without a list), which then
    // gets a row as a card not seen before does.
    virtual RowClaim Claim(const ReroId& card, bool again = false) = 0;
    // The card of a claimed row was written well: the row is done.
    virtual void Complete(int row, const ReroId& card) = 0;
    // The card of a claimed row was not written well: the row is free again,
    // and the card gets it again when it is laid again while it is free.
    virtual void Release(int row, const ReroId& card) = 0;
    // No more claims: the run ends once the cards being written are done.
    virtual void Close() = 0;
    // Every row written, or the queue closed.
    virtual bool Finished() const = 0;
    // The row that a new card would be given now; 0 when none is free.
    virtual int Next() const = 0;
    // The lowest row not written; 0 when every row is (or the run has no end).
    virtual int FirstNotWritten() const = 0;
    virtual int Written() const = 0;
    // The rows in all; 0 for a run until stopped.
    virtual int Total() const = 0;
};

// The queue of one process, its readers each on a thread.
class LocalRowQueue final : public RowQueue {
public:
    // Rows `first` to `last`; `last` 0: no end (a run until stopped).
    LocalRowQueue(int first, int last);

    // What a journal tells before the run, given before the first claim:
    // `row` is on a card already (it counts as written and is never
    // claimed), or `row`'s write on the card `card` (16 hexadecimal digits)
    // was cut off: the row is kept for that card while other rows are free,
    // and goes to any card after them.
    void WrittenBefore(int row);
    void CutOff(int row, const std::string& card);

    RowClaim Claim(const ReroId& card, bool again = false) override;
    void Complete(int row, const ReroId& card) override;
    void Release(int row, const ReroId& card) override;
    void Close() override;
    bool Finished() const override;
    int Next() const override;
    int FirstNotWritten() const override;
    int Written() const override;
    int Total() const override;

private:
    bool FinishedLocked() const;
    // The row that a card with no row of its own would get now; 0: none.
    int NextLocked() const;

    mutable std::mutex mutex_;
    const int first_;
    const int last_;
    // With an end: every row neither written nor claimed. Without one: the
    // rows given back, all below fresh_, the lowest row never claimed.
    std::set<int> free_;
    int fresh_;
    std::set<int> claimed_;
    std::set<int> kept_;                 // free rows kept for the card whose write of them was cut off
    std::map<std::uint64_t, int> held_;  // card -> the row written to it
    std::map<std::uint64_t, int> left_;  // card -> the row it failed on
    int written_ = 0;
    bool closed_ = false;
};

}  // namespace ictag
