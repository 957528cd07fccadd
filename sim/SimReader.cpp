/*
 * Turns one request frame into the timed chunks of bytes a reader would send back, with the
 * configured faults worked in. Handle checks the frame, Respond picks the answer by command, and
 * CardCommand serves polls, block writes and block reads from the card memory. Faults of the card
 * are decided inside CardCommand, before an answer exists; most faults of the line reshape the
 * finished reply in Handle, where their order matters. A stack of cards moves on only when a poll
 * arrives, so polls and block commands share the state that says when a card leaves.
 */
#include "sim/SimReader.h"

#include <cstring>

#include "reader/ReaderCommands.h"

namespace ictag::sim {

std::vector<std::uint8_t> SimReply::Bytes() const {
    std::vector<std::uint8_t> all;
    for (const Chunk& c : chunks) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    return all;
}

SimReader::SimReader(SimConfig config) : config_(config) {}

// Lays out the four header bytes and the data, then lets SealFrame finish the frame and give its
// full size. Data may be null when the length is 0, which is why the copy is conditional.
SimReply SimReader::Ack(const std::uint8_t* data, int length) const {
    std::uint8_t frame[kReplyCapacity] = {kStx, 0x00, kAckCommand, static_cast<std::uint8_t>(length)};
    if (length > 0) std::memcpy(frame + 4, data, static_cast<std::size_t>(length));
    const int size = SealFrame(frame);
    return {SimReply::Kind::Send, {{0, std::vector<std::uint8_t>(frame, frame + size)}}};
}

SimReply SimReader::Refuse() const {
    return {SimReply::Kind::Send, {{0, std::vector<std::uint8_t>(kRefusalFrame, kRefusalFrame + 7)}}};
}

namespace {

bool Holds(const std::vector<CardId>& cards, const std::uint8_t* id) {
    for (const CardId& c : cards)
        if (std::memcmp(c.data(), id, c.size()) == 0) return true;
    return false;
}

}  // namespace

std::vector<CardId> SimReader::NumberedCards(int count) {
    std::vector<CardId> cards;
    for (int n = 1; n <= count; ++n) {
        // The number is stored with its highest byte first: n = 258 ends in 01 02. It is widened
        // to 64 bits because the shift goes past the width of an int for the leading bytes.
        CardId id{};
        for (int i = 0; i < static_cast<int>(id.size()); ++i)
            id[id.size() - 1 - i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(n) >> (8 * i));
        cards.push_back(id);
    }
    return cards;
}

// An empty limit list means every card. Spent cards are matched by ID, so a second card with the
// same ID in a stack is spared as well.
bool SimReader::FaultsActOn(const std::uint8_t* cardId) const {
    if (!faultCards_.empty() && !Holds(faultCards_, cardId)) return false;
    return !(faultOnce_ && Holds(spentCards_, cardId));
}

// Only marks the card; AdvanceStack takes it off at the next poll. A command addressed to some
// other ID leaves the marks alone.
void SimReader::FaultActed(const std::uint8_t* cardId) {
    if (!IsTheCard(cardId)) return;
    cardDone_ = true;
    layAgain_ = faultOnce_;
}

// Returns the first match in the order the faults were added. The range is half open: a read of 3
// blocks from block 4 meets faults at 4, 5 and 6. CorruptBlock is passed over here because the
// write must go through first; CardCommand applies it.
const Fault* SimReader::BlockFault(int first, int count, const std::uint8_t* cardId) const {
    if (!FaultsActOn(cardId)) return nullptr;
    for (const Fault& f : faults_) {
        switch (f.kind) {
            case FaultKind::RefuseAtBlock:
            case FaultKind::SilentAtBlock:
            case FaultKind::HangUpAtBlock:
                if (f.block >= first && f.block < first + count) return &f;
                break;
            case FaultKind::NeverAnswer:
            case FaultKind::SplitAtBlock:
            case FaultKind::FloodAtBlock:
            case FaultKind::TrailingBytes:
            case FaultKind::LateBytes:
            case FaultKind::SecondFrame:
            case FaultKind::ChangeIdAfterPoll:
            case FaultKind::DelayAtBlock:
            case FaultKind::CorruptBlock:
            case FaultKind::RepeatWriteAck:
            case FaultKind::RepeatReadAck:
            case FaultKind::ByteGapFrom:
                break;
        }
    }
    return nullptr;
}

SimReply SimReader::ApplyBlockFault(const Fault& fault) {
    switch (fault.kind) {
        case FaultKind::RefuseAtBlock:
            return Refuse();
        case FaultKind::HangUpAtBlock:
            // Nothing clears this again, so Handle stays silent for every later request.
            hungUp_ = true;
            return {SimReply::Kind::HangUp, {}};
        default:
            break;
    }
    // SilentAtBlock ends here: a default SimReply has the kind Silent and no chunks.
    return {};
}

// The ID stays in config_ after a card is taken off, so comparing it alone would still match;
// cardPresent has to be tested too.
bool SimReader::IsTheCard(const std::uint8_t* id) const {
    return config_.cardPresent && std::memcmp(id, config_.cardId, sizeof config_.cardId) == 0;
}

namespace {

// The blocks a block command touches: [first, first + count). False for
// every other request.
bool BlockRange(const std::uint8_t* frame, int& first, int& count) {
    if (frame[2] != kCardCommand) return false;
    if (frame[3] == kBlockWriteDataLength && frame[kFrameDataAt] == kCardWriteBlock) {
        first = frame[kBlockAt];
        count = 1;
        return true;
    }
    if (frame[3] == kBlockReadDataLength && frame[kFrameDataAt] == kCardReadBlocks) {
        first = frame[kBlockAt];
        count = frame[kReadCountAt];
        return true;
    }
    return false;
}

bool IsPoll(const std::uint8_t* frame) {
    return frame[2] == kCardCommand && frame[3] == 2 && frame[4] == kCardPoll && frame[5] == 0x00;
}

}  // namespace

// Only finds the fault. The caller marks it spent once it has really acted, so a fault that could
// not act yet waits for a later request.
Fault* SimReader::OnceFault(FaultKind kind, const std::uint8_t* frame) {
    int first = 0, count = 0;
    for (Fault& f : faults_) {
        if (f.kind != kind || f.spent) continue;
        if (kind == FaultKind::ChangeIdAfterPoll) {
            if (IsPoll(frame)) return &f;
        } else if (BlockRange(frame, first, count) && f.block >= first && f.block < first + count) {
            return &f;
        }
    }
    return nullptr;
}

SimReply SimReader::Handle(const std::uint8_t* frame, std::size_t n) {
    if (hungUp_) return {};
    // The order counts: IsValidFrame is given no size, so the frame's announced length must first
    // be known to equal the bytes received.
    if (n < static_cast<std::size_t>(kFrameOverhead) ||
        AnnouncedFrameLength(frame, static_cast<int>(n)) != static_cast<int>(n) || IsValidFrame(frame) == 0) {
        return {};
    }
    // Comes before Respond, which would already store a block. The early return also keeps the
    // other line faults and the reply delay away from the flood.
    if (Fault* f = OnceFault(FaultKind::FloodAtBlock, frame)) {
        f->spent = true;
        std::vector<std::uint8_t> flood(static_cast<std::size_t>(f->value), 0x00);
        const std::uint8_t head[4] = {kStx, 0x00, kAckCommand, 0xFF};
        for (std::size_t i = 0; i < flood.size() && i < sizeof head; ++i) flood[i] = head[i];
        return {SimReply::Kind::Send, {{0, std::move(flood)}}};
    }
    SimReply reply = Respond(frame);
    // Past this point the reply has at least one chunk, which the front() and back() calls below
    // rely on. An unanswered request also uses up none of the faults that follow.
    if (reply.kind != SimReply::Kind::Send) return reply;

    // Done after Respond, so this poll still reports the old ID and the next commands must use the
    // new one. With no card present the fault is kept for a later poll. The memory is not changed.
    if (Fault* f = OnceFault(FaultKind::ChangeIdAfterPoll, frame); f && config_.cardPresent) {
        f->spent = true;
        std::memcpy(config_.cardId, f->cardId, sizeof config_.cardId);
    }
    for (const Fault& f : faults_) {
        if (f.kind != FaultKind::TrailingBytes) continue;
        // Added to the reply's own chunk, so no pause separates them from the frame.
        std::vector<std::uint8_t>& last = reply.chunks.back().bytes;
        for (int i = 0; i < f.value; ++i) last.push_back(static_cast<std::uint8_t>(i));
    }
    // A matching DelayAtBlock replaces the usual delay rather than adding to it; if several match,
    // the last one added counts.
    unsigned delay = config_.replyDelayMs;
    int first = 0, count = 0;
    if (BlockRange(frame, first, count)) {
        for (const Fault& f : faults_) {
            if (f.kind == FaultKind::DelayAtBlock && f.block >= first && f.block < first + count)
                delay = static_cast<unsigned>(f.value);
        }
    }
    reply.chunks.front().delayMs += delay;
    if (Fault* f = OnceFault(FaultKind::SplitAtBlock, frame)) {
        f->spent = true;
        std::vector<std::uint8_t> all = reply.Bytes();
        // With an odd size the second part is longer: 7 bytes become 3 and 4. Trailing bytes are
        // already in the reply and count towards the split.
        const auto half = all.begin() + static_cast<long>(all.size() / 2);
        reply.chunks = {{delay, std::vector<std::uint8_t>(all.begin(), half)},
                        {static_cast<unsigned>(f->value), std::vector<std::uint8_t>(half, all.end())}};
    }
    // Late bytes come after the whole reply, however it was sent.
    const std::vector<std::uint8_t> answer = reply.Bytes();
    for (Fault& f : faults_) {
        const bool write = BlockRange(frame, first, count) && count == 1 && frame[3] == kBlockWriteDataLength;
        const bool touchesFrom = BlockRange(frame, first, count) && first + count > f.block;
        // For this kind, spent means switched on: once set, the gap applies to every later reply,
        // polls included.
        if (f.kind == FaultKind::ByteGapFrom && touchesFrom) f.spent = true;  // from here on
        const bool repeat = (f.kind == FaultKind::RepeatWriteAck && write && first >= f.block) ||
                            (f.kind == FaultKind::RepeatReadAck && !write && touchesFrom);
        // Only acknowledgements are repeated, never a refusal. The copy is taken from the answer
        // saved before this loop, so it comes in one piece even if the first was split, and one
        // repeat is not repeated by another.
        if (repeat && answer.size() > 2 && answer[2] == kAckCommand) {
            reply.chunks.push_back({static_cast<unsigned>(f.delayMs), answer});
            reply.deafUntilSent = true;
        }
    }
    // A second pass, so that these chunks follow any repeats. Within it the order of the faults
    // decides: ByteGapFrom spreads only chunks already there, and late bytes from a fault added
    // after it stay together.
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::LateBytes) {
            std::vector<std::uint8_t> late;
            for (int i = 0; i < f.value; ++i) late.push_back(static_cast<std::uint8_t>(i));
            reply.chunks.push_back({static_cast<unsigned>(f.delayMs), std::move(late)});
        } else if (f.kind == FaultKind::SecondFrame) {
            reply.chunks.push_back(
                {static_cast<unsigned>(f.delayMs), std::vector<std::uint8_t>(kRefusalFrame, kRefusalFrame + 7)});
        } else if (f.kind == FaultKind::ByteGapFrom && f.spent) {
            // Every byte a chunk of its own, the gap before it.
            std::vector<SimReply::Chunk> apart;
            // A chunk's own delay goes to its first byte: 3 bytes after 20 ms with a gap of 5 are
            // sent after pauses of 20, 5 and 5 ms.
            for (const SimReply::Chunk& c : reply.chunks) {
                for (std::size_t i = 0; i < c.bytes.size(); ++i)
                    apart.push_back({i == 0 ? c.delayMs : static_cast<unsigned>(f.value), {c.bytes[i]}});
            }
            reply.chunks = std::move(apart);
        }
    }
    return reply;
}

SimReply SimReader::Respond(const std::uint8_t* frame) {
    // Checked before any command is carried out, so unanswered requests neither write memory nor
    // move the stack on.
    for (const Fault& f : faults_) {
        if (f.kind == FaultKind::NeverAnswer) return {};
    }
    const int length = frame[3];
    const std::uint8_t* data = frame + 4;
    switch (frame[2]) {
        case kReaderCommand:
            if (length == 2 && data[0] == 0xF0 && data[1] == 0x00) {
                const std::uint8_t info[8] = {0xF0,
                                              config_.firmware[0],
                                              config_.firmware[1],
                                              config_.date[0],
                                              config_.date[1],
                                              config_.date[2],
                                              config_.customerId[0],
                                              config_.customerId[1]};
                return Ack(info, 8);
            }
            // These requests are acknowledged without changing any state, so a later F0 request
            // gets the same information as before.
            if (length == 4 && data[0] == 0xF1 && data[1] == 0x00) return Ack(nullptr, 0);
            if (length == 2 && (data[0] == 0xF2 || data[0] == 0xF3) && data[1] == 0x00) return Ack(nullptr, 0);
            return Refuse();
        case kClosingCommand:
            if (length == 1 && data[0] == 0x01) return Ack(nullptr, 0);
            return Refuse();
        case kCardCommand:
            return CardCommand(frame);
        default:
            return Refuse();
    }
}

// Set onCardLaid before this call, or the first card is laid without it. An empty list leaves the
// reader with no card.
void SimReader::PlayStack(std::vector<CardId> cards) {
    stack_ = std::move(cards);
    LayCard(0);
}

// An index one past the end is allowed and means that the stack is finished. The ID is in place
// before onCardLaid runs.
void SimReader::LayCard(std::size_t index) {
    stackCard_ = index;
    cardDone_ = false;
    layAgain_ = false;
    emptyPolls_ = 0;
    idlePolls_ = 0;
    config_.cardPresent = index < stack_.size();
    if (!config_.cardPresent) return;
    std::memcpy(config_.cardId, stack_[index].data(), sizeof config_.cardId);
    if (onCardLaid) onCardLaid(stack_[index]);
}

// With a limit of 3 idle polls, three polls are answered and the fourth takes the card off. That
// poll and the fifth find nothing; the sixth lays the next card and already reports it. Without a
// stack the configured card simply stays.
void SimReader::AdvanceStack() {
    if (stack_.empty() || stackCard_ >= stack_.size()) return;
    if (config_.cardPresent) {
        if (takeOffAfter_ > 0 && idlePolls_ >= takeOffAfter_) cardDone_ = true;
        if (!cardDone_) {
            ++idlePolls_;
            return;
        }
        config_.cardPresent = false;  // taken off: this poll finds no card...
        emptyPolls_ = 1;
        // Its faults are spent once it leaves the reader.
        if (layAgain_) spentCards_.push_back(stack_[stackCard_]);
        return;
    }
    // ...nor the next; then the next card lies there (or the same once more).
    if (++emptyPolls_ > 2) LayCard(layAgain_ ? stackCard_ : stackCard_ + 1);
}

SimReply SimReader::CardCommand(const std::uint8_t* frame) {
    const int length = frame[3];
    const std::uint8_t* data = frame + 4;
    if (length == 2 && data[0] == kCardPoll && data[1] == 0x00) {
        // Must run before cardPresent is read, since this very poll may take a card off or lay
        // one.
        AdvanceStack();
        if (!config_.cardPresent) return Refuse();
        std::uint8_t reply[kPollReplyDataLength] = {0x00, 0x01};
        std::memcpy(reply + (kPollReplyIdAt - kFrameDataAt), config_.cardId, kReroIdSize);
        return Ack(reply, kPollReplyDataLength);
    }
    if (length == kBlockWriteDataLength && data[0] == kCardWriteBlock && frame[kWriteSizeAt] == kTagBlockSize &&
        frame[kWriteMarkAt] == kBlockIdMark) {
        const int block = frame[kBlockAt];
        const std::uint8_t* id = frame + kWriteIdAt;
        if (IsTheCard(id)) idlePolls_ = 0;
        // Faults come before the address and range checks, so one not limited to certain cards
        // also answers writes to a wrong ID. The memory is still untouched here.
        if (const Fault* f = BlockFault(block, 1, id)) {
            FaultActed(id);
            return ApplyBlockFault(*f);
        }
        if (!IsTheCard(id) || block >= kTagBlockCount) return Refuse();
        std::uint8_t before[kTagBlockSize];
        std::memcpy(before, memory + kTagBlockSize * block, kTagBlockSize);
        std::memcpy(memory + kTagBlockSize * block, frame + kWriteDataAt, kTagBlockSize);
        // The block is stored first and then spoiled: a first byte of 12 becomes ED. The write is
        // still acknowledged, and onWrite is given the spoiled memory.
        if (FaultsActOn(id)) {
            for (const Fault& f : faults_) {
                if (f.kind != FaultKind::CorruptBlock || f.block != block) continue;
                memory[kTagBlockSize * block] ^= 0xFF;
                FaultActed(id);
            }
        }
        // The old block is put back before refusing, so the memory never keeps data that onWrite
        // turned down.
        if (onWrite && !onWrite(memory)) {
            std::memcpy(memory + kTagBlockSize * block, before, kTagBlockSize);
            return Refuse();
        }
        // Writing the last block is enough to finish the card; whether the other blocks were
        // written is not checked.
        if (block == kTagBlockCount - 1) cardDone_ = true;
        return Ack(nullptr, 0);
    }
    if (length == kBlockReadDataLength && data[0] == kCardReadBlocks && frame[kReadMarkAt] == kBlockIdMark) {
        const int first = frame[kBlockAt];
        const int count = frame[kReadCountAt];
        const std::uint8_t* id = frame + kReadIdAt;
        if (IsTheCard(id)) idlePolls_ = 0;
        // Unlike a write, a failed read does not call FaultActed: the card stays, and its one
        // fault under faultOnce_ is not used up.
        if (const Fault* f = BlockFault(first, count, id)) return ApplyBlockFault(*f);
        // The data must fit the single length byte and the 255-byte buffer below, and the range
        // may end exactly at the last block. Both must hold before the copy.
        if (!IsTheCard(id) || count < 1 || ReadReplyDataLength(count) > 255 || first + count > kTagBlockCount)
            return Refuse();
        std::uint8_t reply[255] = {0x00};
        std::memcpy(reply + (kReadReplyBlocksAt - kFrameDataAt), memory + kTagBlockSize * first,
                    static_cast<std::size_t>(kTagBlockSize * count));
        return Ack(reply, ReadReplyDataLength(count));
    }
    return Refuse();
}

// A completed frame is kept until the next byte arrives, which starts afresh. An STX value inside
// a frame is taken as data, since only the first byte is tested. Completion is judged by length
// alone; Handle checks whether the frame is valid.
bool FrameCollector::Add(std::uint8_t byte) {
    if (complete_) Reset();
    if (size_ == 0 && byte != kStx) return false;
    buffer_[size_++] = byte;
    if (static_cast<int>(size_) == AnnouncedFrameLength(buffer_, static_cast<int>(size_))) {
        complete_ = true;
        return true;
    }
    return false;
}

}  // namespace ictag::sim
