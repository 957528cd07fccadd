#include "rero/TagWriting.h"

#include <cstdio>
#include <cstring>

#include "rero/ReroIdentification.h"
#include "rero/TagReading.h"
#include "tag/CollectForm.h"

namespace ictag {
namespace {

std::string BlockMessage(const char* format, int block) {
    char text[300];
    std::snprintf(text, sizeof text, format, block);
    return text;
}

// The first block in which the two images differ, or -1.
int FirstDifferingBlock(const std::uint8_t* a, const std::uint8_t* b) {
    // Whole blocks are compared so that the result can serve as a failed block number: a first
    // difference at byte 9 gives block 2.
    for (int block = 0; block < kTagBlockCount; ++block)
        if (std::memcmp(a + kTagBlockSize * block, b + kTagBlockSize * block, kTagBlockSize) != 0) return block;
    return -1;
}

}  // namespace

int BuildFormImage(Operator& op, DiroraState& state, std::uint8_t (&image)[kTagImageSize]) {
    // The order matters: CollectForm refills the form that BuildTagImage then reads, and a refusal
    // by the first skips the second.
    return CollectForm(op, state.form) && BuildTagImage(op, state.form, state.reader.customerId, image);
}

namespace {

// The blocks and, with `verify` or when the card must be checked, the
// read-back. `checked` is set once the fast link saw the replies stop
// matching the requests one to one: the rest of the card then goes the
// faithful way, and it is read back whatever `verify` says.
void WriteAndCheck(Operator& op, ReaderLink& link, const std::uint8_t (&image)[kTagImageSize],
                   const WriteOptions& options, WriteOutcome& outcome, bool& checked) {
    const bool fast = link.FastInUse();
    const std::uint64_t strays = link.Strays();
    const int damagedBefore = link.DamagedReplies();
    op.ReportProgress(ProgressKind::Write, 0, kTagBlockCount);
    for (int block = 0; block < kTagBlockCount; ++block) {
        if (block > 0 && options.stopNow && options.stopNow()) {
            outcome.result = WriteOutcome::Result::Failed;
            outcome.failedBlock = block;
            outcome.interrupted = true;
            return;
        }
        if (!link.WriteBlock(image + kTagBlockSize * block, block, outcome.reroId)) {
            outcome.result = WriteOutcome::Result::Failed;
            outcome.failedBlock = block;
            outcome.otherReaders = OtherReadersText(link, damagedBefore);
            return;
        }
        if (fast && !checked && link.Strays() != strays) {
            checked = true;
            link.HoldFaithful(true);
        }
        op.ReportProgress(ProgressKind::Write, block + 1, kTagBlockCount);
    }
    if (!options.verify && !checked) return;

    std::uint8_t readBack[kTagImageSize];
    if (!ReadTagMemory(op, link, outcome.reroId, readBack, options.betweenReads)) {
        outcome.result = WriteOutcome::Result::NotVerified;
        outcome.otherReaders = OtherReadersText(link, damagedBefore);
        return;
    }
    const int differing = FirstDifferingBlock(image, readBack);
    if (differing >= 0) {
        outcome.result = WriteOutcome::Result::Failed;
        outcome.failedBlock = differing;
        outcome.differs = true;
        return;
    }
    outcome.verified = true;
}

}  // namespace

void WriteImage(Operator& op, ReaderLink& link, const std::uint8_t (&image)[kTagImageSize], const WriteOptions& options,
                WriteOutcome& outcome) {
    outcome.result = WriteOutcome::Result::Written;
    outcome.imageSha256 = Sha256Of(image, kTagImageSize);
    const bool held = link.HeldFaithful();
    bool checked = false;
    WriteAndCheck(op, link, image, options, outcome, checked);
    link.HoldFaithful(held);
    if (!checked) return;
    outcome.checked = true;
    if (outcome.result != WriteOutcome::Result::Failed || outcome.differs)
        NoteOnce(op, link, ReaderLink::Note::CardChecked, kCardCheckedNote);
    CardHadStrays(op, link);
}

namespace {

std::string WriteProblemOnly(const WriteOutcome& outcome) {
    if (outcome.result == WriteOutcome::Result::NotVerified) {
        return "書き込んだ内容を確認できませんでした（読み出しに失敗しました）。64ブロックの書き込みは受け付けられましたが、"
               "ICカードに正しく書き込まれたかは分かりません。ICカードの位置を確認して、もう一度書き込んでください。";
    }
    if (outcome.result != WriteOutcome::Result::Failed || outcome.interrupted) return {};
    if (outcome.differs) {
        return BlockMessage(
            "書き込み後の確認で違いが見つかりました（ブロック%d）。ICカードには書き込んだ内容と異なる内容が"
            "残っています。ICカードの位置を確認して、もう一度書き込んでください。",
            outcome.failedBlock);
    }
    // Before block 0 was taken nothing on the card has changed.
    return BlockMessage(
        outcome.failedBlock == 0
            ? "ICカードへの書き込みに失敗しました（ブロック%d）。ICカードの内容は変更されていません。"
              "ICカードの位置を確認して、もう一度書き込んでください。"
            : "ICカードへの書き込みに失敗しました（ブロック%d）。ICカードには書きかけの内容が残っています。"
              "ICカードの位置を確認して、もう一度書き込んでください。",
        outcome.failedBlock);
}

}  // namespace

std::string WriteProblemText(const WriteOutcome& outcome) {
    std::string text = WriteProblemOnly(outcome);
    if (!text.empty() && !outcome.otherReaders.empty()) text += "\n" + outcome.otherReaders;
    return text;
}

void ShowWriteProblem(Operator& op, const WriteOutcome& outcome) {
    const std::string text = WriteProblemText(outcome);
    if (!text.empty()) op.MessageBox(text, Buttons::Ok);
}

WriteOutcome WriteTag(Operator& op, ReaderLink& link, DiroraState& state, const WriteOptions& options) {
    WriteOutcome outcome;
    // A fresh outcome starts as Cancelled, which is what both early returns report without setting
    // a result.
    if (!ReadReroId(op, link, state.reader, outcome.reroId)) return outcome;
    if (options.cardFound && !options.cardFound(outcome.reroId)) return outcome;

    op.BeginWaitCursor();
    std::uint8_t image[kTagImageSize];
    if (!BuildFormImage(op, state, image)) {
        op.EndWaitCursor();
        outcome.result = WriteOutcome::Result::Refused;
        return outcome;
    }
    WriteImage(op, link, image, options, outcome);
    // Ended before the problem is shown, so the message box does not appear under the wait cursor.
    op.EndWaitCursor();
    ShowWriteProblem(op, outcome);
    return outcome;
}

}  // namespace ictag
