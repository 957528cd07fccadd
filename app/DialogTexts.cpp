#include "app/DialogTexts.h"

#include "rero/ReroIdentification.h"

namespace ictag {

const char* ProgressText(ProgressKind kind) {
    switch (kind) {
    case ProgressKind::Scan: return "リーダーを探しています…";
    case ProgressKind::Write: return "書き込み中…";
    case ProgressKind::Dump: return "読み出し中…";
    }
    return "";
}

std::string WriteOutcomeText(const WriteOutcome& outcome, const std::string& time) {
    switch (outcome.result) {
    case WriteOutcome::Result::Written:
        // The card's ID is shown by the counter beside it ("最後 <ID>").
        return (outcome.verified ? "書き込みが完了しました（確認済み）　" : "書き込みが完了しました　") + time;
    case WriteOutcome::Result::Failed:
        return (outcome.differs ? "確認で違いが見つかりました（ブロック" : "書き込みに失敗しました（ブロック") +
               std::to_string(outcome.failedBlock) + "）　" + time;
    case WriteOutcome::Result::NotVerified:
        return "確認できませんでした　カードID " + FormatReroId(outcome.reroId) + "　" + time;
    case WriteOutcome::Result::Refused:
    case WriteOutcome::Result::Cancelled:
        break;
    }
    return "書き込みは行われませんでした　" + time;
}

ReaderStatus ReaderStatusOf(int com, const std::string& device, bool lost) {
    if (lost) return {kNoReaderStatus, "", ""};
    if (com <= 0) return {kReaderConnectedStatus, "", ""};
    const std::string name = "COM" + std::to_string(com);
    const std::string head = "リーダー: " + name;
    // On Windows the device is the COM name itself.
    if (device.empty() || device == name) return {head, "", ""};
    return {head + " (", device, ")"};
}

}  // namespace ictag
