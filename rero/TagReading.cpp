#include "rero/TagReading.h"

#include <cstdint>
#include <cstring>

#include "platform/ControlIds.h"
#include "rero/ReroIdentification.h"
#include "tag/TagDump.h"

namespace ictag {

bool ShowReroId(Operator& op, ReaderLink& link, ReaderState& state) {
    std::uint8_t reroId[8];
    if (!ReadReroId(op, link, state, reroId)) {
        op.SetControlText(IDC_UID_TEXT, "");
        return false;
    }
    op.SetControlText(IDC_UID_TEXT, FormatReroId(reroId));
    return true;
}

bool DumpTag(Operator& op, ReaderLink& link, ReaderState& state) {
    std::uint8_t reroId[8];
    if (!ReadReroId(op, link, state, reroId)) return false;

    op.BeginWaitCursor();
    std::uint8_t dump[16 * kDumpReads];
    std::uint8_t reply[kReplyCapacity];
    op.ReportProgress(ProgressKind::Dump, 0, kDumpReads);
    for (int read = 0; read < kDumpReads; ++read) {
        int attempts = 0;
        while (!link.ReadBlocks(reply, 4 * read, 4, reroId)) {
            if (++attempts == kReadAttempts) {
                op.MessageBox(kRetryLimitMessage, Buttons::Ok);
                op.EndWaitCursor();
                return false;
            }
        }
        std::memcpy(dump + 16 * read, reply + 5, 16);
        op.ReportProgress(ProgressKind::Dump, read + 1, kDumpReads);
    }
    op.SetControlText(IDC_DUMP_TEXT, FormatTagDump(dump, "\r\n"));
    op.EndWaitCursor();
    return true;
}

}  // namespace ictag
