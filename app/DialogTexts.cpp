/*
 * Turns progress kinds, write outcomes and reader details into the status bar's Japanese texts. It
 * keeps no state, and the caller supplies the time.
 */
#include "app/DialogTexts.h"

#include "rero/ReroIdentification.h"

namespace ictag {

const char* ProgressText(ProgressKind kind) {
    switch (kind) {
    case ProgressKind::Scan: return "リーダーを探しています…";
    case ProgressKind::Write: return "書き込み中…";
    case ProgressKind::Dump: return "読み出し中…";
    }
    // Reached only by a value outside the listed kinds; the caller still gets a valid string.
    return "";
}

std::string WriteOutcomeText(const WriteOutcome& outcome, const std::string& time) {
    switch (outcome.result) {
    case WriteOutcome::Result::Written:
        return "書き込みが完了しました　カードID " + FormatReroId(outcome.reroId) + "　" + time;
    case WriteOutcome::Result::Failed:
        return "書き込みに失敗しました（ブロック" + std::to_string(outcome.failedBlock) + "）　" + time;
    case WriteOutcome::Result::Refused:
    case WriteOutcome::Result::Cancelled:
        break;
    }
    return "書き込みは行われませんでした　" + time;
}

ReaderStatus ReaderStatusOf(int com, const std::string& device) {
    // A number of zero or below stands for no reader.
    if (com <= 0) return {kReaderConnectedStatus, "", ""};
    const std::string name = "COM" + std::to_string(com);
    const std::string head = "リーダー: " + name;
    // On Windows the device is the COM name itself.
    if (device.empty() || device == name) return {head, "", ""};
    // COM 3 on /dev/ttyUSB0 gives "リーダー: COM3 (", the path and ")" as separate pieces.
    return {head + " (", device, ")"};
}

}  // namespace ictag
