#include "rero/TagWriting.h"

#include <cstdio>

#include "rero/ReroIdentification.h"
#include "tag/CollectForm.h"
#include "tag/TagImage.h"

namespace ictag {
namespace {

void ShowPartialWrite(Operator& op, int block) {
    // Before block 0 was taken nothing on the card has changed.
    const char* state = block == 0 ? "ICカードの内容は変更されていません。" : "ICカードには書きかけの内容が残っています。";
    char text[400];
    std::snprintf(text, sizeof text,
                  "ICカードへの書き込みに失敗しました（ブロック%d）。%sICカードの位置を確認して、もう一度書き込んでください。",
                  block, state);
    op.MessageBox(text, Buttons::Ok);
}

}  // namespace

WriteOutcome WriteTag(Operator& op, ReaderLink& link, DiroraState& state) {
    WriteOutcome outcome;
    if (!ReadReroId(op, link, state.reader, outcome.reroId)) return outcome;

    op.BeginWaitCursor();
    std::uint8_t image[kTagImageSize];
    if (!CollectForm(op, state.form) || !BuildTagImage(op, state.form, state.reader.customerId, image)) {
        op.EndWaitCursor();
        outcome.result = WriteOutcome::Result::Refused;
        return outcome;
    }

    outcome.result = WriteOutcome::Result::Written;
    op.ReportProgress(ProgressKind::Write, 0, kTagBlocks);
    for (int block = 0; block < kTagBlocks; ++block) {
        if (!link.WriteBlock(image + 4 * block, block, outcome.reroId)) {
            outcome.result = WriteOutcome::Result::Failed;
            outcome.failedBlock = block;
            break;
        }
        op.ReportProgress(ProgressKind::Write, block + 1, kTagBlocks);
    }
    op.EndWaitCursor();

    if (outcome.result == WriteOutcome::Result::Failed) ShowPartialWrite(op, outcome.failedBlock);
    return outcome;
}

}  // namespace ictag
