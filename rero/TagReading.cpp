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

bool ReadTagMemory(Operator& op, ReaderLink& link, const ReroId& reroId, std::uint8_t (&memory)[kTagImageSize],
                   const std::function<void()>& betweenReads) {
    constexpr int kReadBytes = kBlocksPerRead * kTagBlockSize;
    std::uint8_t reply[kReplyCapacity];
    op.ReportProgress(ProgressKind::Dump, 0, kDumpReads);
    for (int read = 0; read < kDumpReads; ++read) {
        if (read > 0 && betweenReads) betweenReads();
        int attempts = 0;
        while (!link.ReadBlocks(reply, kBlocksPerRead * read, kBlocksPerRead, reroId)) {
            if (++attempts == kReadAttempts) return false;
        }
        std::memcpy(memory + kReadBytes * read, reply + kReadReplyBlocksAt, kReadBytes);
        op.ReportProgress(ProgressKind::Dump, read + 1, kDumpReads);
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
