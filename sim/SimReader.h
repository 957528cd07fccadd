// The simulated reader's protocol side: a request frame in, what the reader
// does out. No I/O here, so tests can run it in-process; main.cpp puts it on
// a pseudo-terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/CardMemory.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"

namespace ictag::sim {

struct SimConfig {
    std::uint8_t customerId[2] = {0x12, 0x34};
    std::uint8_t firmware[2] = {0x01, 0x00};
    std::uint8_t date[3] = {0x24, 0x04, 0x01};
    bool cardPresent = true;
    std::uint8_t cardId[kReroIdSize] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The reader's working time: from a request's last byte to its answer.
    unsigned replyDelayMs = 0;
};

// Faults for tests and training. "At block N" applies to every block command
// that touches block N: the write of block N, a read whose range holds it.
enum class FaultKind {
    RefuseAtBlock,  // answer with a refusal (a frame whose command is not 0x30)
    SilentAtBlock,  // answer nothing
    HangUpAtBlock,  // the reader is unplugged: no answer, the line goes away
    NeverAnswer,    // answer no request at all
    // Faults of the line rather than of the card:
    SplitAtBlock,       // the reply to the first command touching the block comes
                        // in two halves, `value` ms apart
    FloodAtBlock,       // the first command touching the block is not carried out;
                        // `value` bytes come instead, without a pause (a frame
                        // header announcing 255 data bytes, then zeros)
    TrailingBytes,      // every reply is followed by `value` more bytes
    LateBytes,          // every reply is followed `delayMs` later by `value` more bytes
    SecondFrame,        // every reply is followed `delayMs` later by a second frame
                        // (a refusal, which answers nothing)
    ChangeIdAfterPoll,  // after the first poll answered, the card's ID becomes `cardId`
                        // (another card laid on the reader)
    DelayAtBlock,       // every command touching the block is answered after a
                        // working time of `value` ms instead of the usual (a slow block)
    CorruptBlock,       // the write of block `block` is acknowledged, but its first
                        // byte is stored inverted
    RepeatWriteAck,     // the acknowledgement of every block write from block `block`
                        // on is sent again `delayMs` after it, and a request that
                        // comes before the repeat has gone is not heard
    RepeatReadAck,      // the same for every block read that touches block `block`
                        // or a later one
    ByteGapFrom,        // from the first block command touching block `block` or a
                        // later one, the bytes of every reply come `value` ms apart
};

struct Fault {
    FaultKind kind;
    int block = -1;   // for the *AtBlock kinds
    int value = 0;    // milliseconds or bytes, for the kinds that say so
    int delayMs = 0;  // for LateBytes, SecondFrame and the repeats
    std::uint8_t cardId[kReroIdSize] = {};
    bool spent = false;  // for the kinds that act once
};

// What the reader does in answer to one request.
struct SimReply {
    enum class Kind { Send, Silent, HangUp };
    struct Chunk {
        unsigned delayMs = 0;  // pause before these bytes
        std::vector<std::uint8_t> bytes;
    };
    Kind kind = Kind::Silent;
    std::vector<Chunk> chunks;
    // The reader hears no request that begins before the last of these
    // bytes has been sent (it is busy sending).
    bool deafUntilSent = false;

    // All bytes sent, chunks joined.
    std::vector<std::uint8_t> Bytes() const;
};

// The refusal the simulated reader sends: 02 00 31 00 03 36 0D.
inline constexpr std::uint8_t kRefusalFrame[7] = {0x02, 0x00, 0x31, 0x00, 0x03, 0x36, 0x0D};

using CardId = std::array<std::uint8_t, kReroIdSize>;

class SimReader {
public:
    explicit SimReader(SimConfig config = {});

    void AddFault(Fault fault) { faults_.push_back(fault); }
    // The block faults (refuse, silent, hang-up, corrupt) act only on block
    // commands addressed to these cards (each call adds one).
    void LimitFaultsToCard(const CardId& id) { faultCards_.push_back(id); }
    // The block faults (refuse, silent, corrupt) act on a stack's card only
    // the first time it lies on the reader: a card that one acted on is laid
    // again after the two empty polls (the operator tries it once more),
    // before the next card, and is then written without a fault.
    void FaultOnce() { faultOnce_ = true; }
    // A stack's card that answered `polls` polls in a row with no block
    // command between them is taken off at the next poll (the operator sees
    // nothing happen). 0: it stays.
    void TakeOffAfterIdlePolls(int polls) { takeOffAfter_ = polls; }

    // A stack of cards, laid on the reader one after another, the first
    // now. A card stays until the first poll after its block 63 was written
    // or after a block write to it failed by a fault (the operator takes off
    // a card whose write failed); that poll and the next find no card; then
    // the next card lies there. After the last card no card is there.
    // `onCardLaid` is called with each card as it is laid (to load its
    // memory into `memory`).
    void PlayStack(std::vector<CardId> cards);
    // `count` card IDs for a stack: 0000000000000001, 0000000000000002, ...
    static std::vector<CardId> NumberedCards(int count);
    std::function<void(const CardId& id)> onCardLaid;
    SimConfig& Config() { return config_; }

    // The answer to one request frame of `n` bytes. A damaged frame gets no
    // answer.
    SimReply Handle(const std::uint8_t* frame, std::size_t n);

    // The card's memory.
    std::uint8_t memory[kTagImageSize] = {};
    // Called after a block write has changed the memory; false (the memory
    // could not be stored) turns the write into a refusal and undoes it.
    std::function<bool(const std::uint8_t* memory)> onWrite;
    bool HungUp() const { return hungUp_; }

private:
    // The answer before the line's faults shape it, to a whole and valid
    // frame (Handle has checked it).
    SimReply Respond(const std::uint8_t* frame);
    // A fault of `kind` not yet spent that applies to this request.
    Fault* OnceFault(FaultKind kind, const std::uint8_t* frame);
    SimReply Ack(const std::uint8_t* data, int length) const;
    SimReply Refuse() const;
    // The fault that applies to a block command over blocks [first, first+count).
    const Fault* BlockFault(int first, int count, const std::uint8_t* cardId) const;
    // Whether the block faults act on commands to this card.
    bool FaultsActOn(const std::uint8_t* cardId) const;
    // A block fault acted on the card on the reader: it is taken off.
    void FaultActed(const std::uint8_t* cardId);
    // Called before a poll is answered: moves the stack on.
    void AdvanceStack();
    void LayCard(std::size_t index);
    SimReply ApplyBlockFault(const Fault& fault);
    bool IsTheCard(const std::uint8_t* id) const;
    SimReply CardCommand(const std::uint8_t* frame);

    SimConfig config_;
    std::vector<Fault> faults_;
    bool hungUp_ = false;
    std::vector<CardId> faultCards_;  // empty: every card
    bool faultOnce_ = false;
    std::vector<CardId> spentCards_;  // with faultOnce_: cards taken off after a fault acted on them
    int takeOffAfter_ = 0;

    std::vector<CardId> stack_;
    std::size_t stackCard_ = 0;  // the card on the reader, or the next one to come
    bool cardDone_ = false;      // the card on the reader leaves at the next poll
    bool layAgain_ = false;      // ...and comes back after the two empty polls
    int emptyPolls_ = 0;         // polls answered with no card since it left
    int idlePolls_ = 0;          // polls answered with the card since its last block command
};

// Collects bytes from the line into frames: bytes before an STX are dropped,
// a frame ends at the length its length byte gives.
class FrameCollector {
public:
    // True when `byte` completed a frame (then Frame()/Size() hold it until
    // the next Add).
    bool Add(std::uint8_t byte);
    const std::uint8_t* Frame() const { return buffer_; }
    std::size_t Size() const { return size_; }
    bool Partial() const { return size_ != 0 && !complete_; }
    void Reset() {
        size_ = 0;
        complete_ = false;
    }

private:
    std::uint8_t buffer_[kReplyCapacity] = {};
    std::size_t size_ = 0;
    bool complete_ = false;
};

}  // namespace ictag::sim
