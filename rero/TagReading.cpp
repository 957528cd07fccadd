#include "rero/TagReading.h"

#include <cstring>

#include "platform/ControlIds.h"
#include "reader/ReaderCommands.h"
#include "rero/ReroIdentification.h"
#include "tag/TagDump.h"

namespace ictag {

bool ShowReroId(Operator& op, ReaderLink& link, ReaderState& state, ReroId& reroId) {
    if (!ReadReroId(op, link, state, reroId)) {
        op.SetControlText(IDC_UID_TEXT, "");
        return false;
    }
    op.SetControlText(IDC_UID_TEXT, FormatReroId(reroId));
    return true;
}

void NoteOnce(Operator& op, ReaderLink& link, ReaderLink::Note note, const char* text) {
    if (link.FirstNote(note)) op.Notice(text);
}

void CardHadStrays(Operator& op, ReaderLink& link) {
    if (link.CardHadStrays()) NoteOnce(op, link, ReaderLink::Note::KeptFaithful, kKeptFaithfulNote);
}

namespace {

constexpr int kReadBytes = kBlocksPerRead * kTagBlockSize;

// One read of the dump into its place in `memory`, tried up to three
// times; `spoilt` is set when the fast link saw strays during it.
bool ReadFour(ReaderLink& link, const ReroId& reroId, int read, std::uint8_t (&memory)[kTagImageSize], bool& spoilt) {
    std::uint8_t reply[kReplyCapacity];
    for (int attempts = 0;;) {
        const bool fast = link.FastInUse();
        const std::uint64_t strays = link.Strays();
        if (link.ReadBlocks(reply, kBlocksPerRead * read, kBlocksPerRead, reroId)) {
            if (!fast || link.Strays() == strays) break;
            spoilt = true;
            return false;
        }
        if (++attempts == kReadAttempts) return false;
    }
    std::memcpy(memory + kReadBytes * read, reply + kReadReplyBlocksAt, kReadBytes);
    return true;
}

// The reads from `first` to `read` again on the faithful link.
bool ReadAgainFaithfully(ReaderLink& link, const ReroId& reroId, int first, int read,
                         std::uint8_t (&memory)[kTagImageSize]) {
    const bool held = link.HeldFaithful();
    link.HoldFaithful(true);
    bool ok = true;
    bool spoilt = false;
    for (int r = first; ok && r <= read; ++r) ok = ReadFour(link, reroId, r, memory, spoilt);
    link.HoldFaithful(held);
    return ok;
}

}  // namespace

bool ReadTagMemory(Operator& op, ReaderLink& link, const ReroId& reroId, std::uint8_t (&memory)[kTagImageSize],
                   const std::function<void()>& betweenReads) {
    op.ReportProgress(ProgressKind::Dump, 0, kDumpReads);
    bool repeated = false;
    for (int read = 0; read < kDumpReads; ++read) {
        if (read > 0 && betweenReads) betweenReads();
        bool spoilt = false;
        if (!ReadFour(link, reroId, read, memory, spoilt)) {
            if (!spoilt || !ReadAgainFaithfully(link, reroId, read > 0 ? read - 1 : 0, read, memory)) return false;
            repeated = true;
        }
        op.ReportProgress(ProgressKind::Dump, read + 1, kDumpReads);
    }
    if (repeated) {
        NoteOnce(op, link, ReaderLink::Note::ReadsRepeated, kReadsRepeatedNote);
        CardHadStrays(op, link);
    }
    return true;
}

namespace {

// Identifies the card and reads it under the wait cursor; `show` takes the
// card's ID and its whole memory before the cursor goes. "Retry Limit
// Exceed" when a read fails three times.
template <typename Show>
bool ReadCardAndShow(Operator& op, ReaderLink& link, ReaderState& state, Show show) {
    ReroId reroId;
    if (!ReadReroId(op, link, state, reroId)) return false;

    op.BeginWaitCursor();
    std::uint8_t memory[kTagImageSize];
    const int damagedBefore = link.DamagedReplies();
    const bool whole = ReadTagMemory(op, link, reroId, memory);
    if (whole) {
        show(reroId, memory);
    } else {
        // With the other programs that hold the port, when they took bytes.
        const std::string otherReaders = OtherReadersText(link, damagedBefore);
        op.MessageBox(otherReaders.empty() ? kRetryLimitMessage : kRetryLimitMessage + ("\n" + otherReaders),
                      Buttons::Ok);
    }
    op.EndWaitCursor();
    return whole;
}

}  // namespace

bool ReadCard(Operator& op, ReaderLink& link, ReaderState& state, std::uint8_t (&memory)[kTagImageSize],
              ReroId* reroId) {
    return ReadCardAndShow(op, link, state, [&memory, reroId](const std::uint8_t* id, const std::uint8_t* read) {
        std::memcpy(memory, read, kTagImageSize);
        // The pointer is null when the caller did not ask for the ID.
        if (reroId) std::memcpy(*reroId, id, kReroIdSize);
    });
}

bool DumpTag(Operator& op, ReaderLink& link, ReaderState& state, CardDump& dump) {
    return ReadCardAndShow(op, link, state, [&op, &dump](const std::uint8_t* reroId, const std::uint8_t* memory) {
        std::memcpy(dump.reroId, reroId, sizeof dump.reroId);
        std::memcpy(dump.memory, memory, sizeof dump.memory);
        op.SetControlText(IDC_DUMP_TEXT, FormatTagDump(memory, "\r\n"));
    });
}

}  // namespace ictag
