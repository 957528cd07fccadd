#include "cli/RunTexts.h"

#include "cli/Signals.h"
#include "platform/ShownText.h"
#include "platform/StopHandler.h"
#include "rero/RecordsText.h"

namespace ictag::cli {

std::string SlotName(const RunSlot& slot) {
    return slot.row > 0 ? "row " + std::to_string(slot.row) : "card " + std::to_string(slot.card);
}

std::string SlotWords(const RunSlot& slot) {
    return slot.row > 0 ? "行 " + std::to_string(slot.row) : "カード " + std::to_string(slot.card);
}

std::string StoppedAtBlock(int block) {
    const std::string at = "ブロック " + std::to_string(block) + " で";
    switch (LastStopSignal()) {
        case kStopTerminate:
            return at + " SIGTERM により停止しました";
        case kStopHangUp:
            return at + " SIGHUP により停止しました";
        default:
            return at + "操作者が停止しました";
    }
}

std::string AttemptText(const WriteOutcome& outcome, bool retry) {
    const std::string block = std::to_string(outcome.failedBlock);
    std::string what = outcome.result == WriteOutcome::Result::Written       ? "written"
                       : outcome.result == WriteOutcome::Result::NotVerified ? "written, not verified"
                       : outcome.interrupted                                 ? "stopped at block " + block
                       : outcome.differs ? "failed: block " + block + " reads back different"
                                         : "failed at block " + block;
    if (outcome.verified) what += ", verified";
    if (retry) what += " (again)";
    return what;
}

std::string AttemptProblem(const WriteOutcome& outcome) {
    if (outcome.interrupted)
        return "ictag write: " + StoppedAtBlock(outcome.failedBlock) + "。カードには途中までの書き込みが残っています";
    return WriteProblemText(outcome);
}

std::string SummaryLine(const StackSummary& summary, bool untilStopped) {
    std::string line = "cards: " + std::to_string(summary.written) + " written, " + std::to_string(summary.failed) +
                       " failed attempts, " + std::to_string(summary.retried) + " retried, " +
                       std::to_string(summary.notVerified) + " not verified";
    if (!untilStopped) line += ", " + std::to_string(summary.notReached) + " not reached";
    std::string after = summary.heldBefore > 0 ? std::to_string(summary.heldBefore) + " rows written before" : "";
    if (StoppedByOperator(summary.end)) after += (after.empty() ? "" : "; ") + std::string("stopped");
    if (summary.nextRow > 0)
        after += (after.empty() ? "" : "; ") + std::string("next row ") + std::to_string(summary.nextRow);
    return after.empty() ? line : line + " (" + after + ")";
}

std::string RefusedRowLine(const std::string& file, const RecordRefusal& refusal) {
    return "ictag write: " + ShownText(file) + " " + RefusalLine(refusal, Language::English) + "; nothing was written";
}

std::string HoldsRowText(const std::string& card, const CardsOfJournal::Card& held) {
    return "card " + card + " holds row " + std::to_string(held.row) + (held.key.empty() ? "" : " (" + held.key + ")") +
           " since " + TimeOfDayOf(held.time) + "; lay the next card";
}

std::string HoldsOtherListText(const std::string& card, const CardsOfJournal::Card& held) {
    return "card " + card + " holds row " + std::to_string(held.row) + (held.key.empty() ? "" : " (" + held.key + ")") +
           " of " + held.listName + " since " + TimeOfDayOf(held.time) +
           "; lay the next card (--overwrite writes such a card)";
}

std::string ReaderGoneLine(const std::string& customerId) {
    return "ictag write: リーダーとの接続が切れました。カスタマーID " + customerId +
           " のリーダーが戻るのを待っています（Ctrl-C で終了）";
}

}  // namespace ictag::cli
