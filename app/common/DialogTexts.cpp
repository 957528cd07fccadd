#include "app/common/DialogTexts.h"

#include <algorithm>

#include "platform/ControlIds.h"
#include "platform/ShownText.h"
#include "rero/RecordsText.h"
#include "rero/ReroIdentification.h"
#include "tag/TagDecode.h"
#include "tag/TagDump.h"
#include "tag/TagRules.h"

namespace ictag {

const char* ProgressText(ProgressKind kind) {
    switch (kind) {
        case ProgressKind::Scan:
            return "リーダーを探しています…";
        case ProgressKind::Write:
            return "書き込み中…";
        case ProgressKind::Dump:
            return "読み出し中…";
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

ReaderStatus ReaderStatusOf(int com, const std::string& device, bool lost, const std::string& mode) {
    const std::string after = mode.empty() ? "" : "　" + mode;
    if (lost) return {kNoReaderStatus + after, "", ""};
    if (com <= 0) return {kReaderConnectedStatus + after, "", ""};
    const std::string name = "COM" + std::to_string(com);
    const std::string head = "リーダー: " + name;
    // On Windows the device is the COM name itself.
    if (device.empty() || device == name) return {head + after, "", ""};
    return {head + " (", device, ")" + after};
}

std::string LinkModeText(bool fast, bool verify) {
    if (fast && verify) return "高速・確認";
    if (fast) return "高速";
    if (verify) return "確認";
    return "";
}

std::string CardContentText(const ReroId& reroId, const std::uint8_t* image) {
    const std::string id = "カードID: " + FormatReroId(reroId) + "\n";
    if (!HoldsTagImage(image)) return id + kNoTagContentText + "\n\n" + FormatTagDump(image, "\n");
    return id + FormatCardContent(image, "\n");
}

std::string WriteCounterText(int cards, int failed, const ReroId* last) {
    std::string text = std::to_string(cards) + " 枚書き込み済み（失敗 " + std::to_string(failed) + "）";
    if (last) text += "　最後 " + FormatReroId(*last);
    return text;
}

RunOutcomeView RunCardOutcome(const WriteOutcome& outcome) {
    const std::string again = " — もう一度カードを置いてください";
    const std::string block = std::to_string(outcome.failedBlock);
    switch (outcome.result) {
        case WriteOutcome::Result::Written:
            return {"書き込み完了 " + FormatReroId(outcome.reroId), RunOutcomeView::Tone::Good};
        case WriteOutcome::Result::NotVerified:
            return {"確認できません " + FormatReroId(outcome.reroId) + again, RunOutcomeView::Tone::Bad};
        case WriteOutcome::Result::Failed:
            if (outcome.interrupted) {
                return {"停止: ブロック " + block + " の前で止めました。カードは途中まで書き込まれています",
                        RunOutcomeView::Tone::Bad};
            }
            return {(outcome.differs ? "失敗: ブロック " + block + " が違います" : "失敗: ブロック " + block) + again,
                    RunOutcomeView::Tone::Bad};
        case WriteOutcome::Result::Refused:
        case WriteOutcome::Result::Cancelled:
            break;
    }
    return {};
}

std::string RecordRowText(int row, int rows) { return "行 " + std::to_string(row) + " / " + std::to_string(rows); }

std::string RunEndText(const StackSummary& summary) {
    std::string text = StoppedByOperator(summary.end) ? "連続書き込みを停止しました" : "連続書き込みを終えました";
    text += "（" + std::to_string(summary.written) + " 枚書き込み、失敗 " + std::to_string(summary.failed) + " 回";
    if (summary.nextRow > 0) text += "、次は行 " + std::to_string(summary.nextRow);
    return text + "）";
}

std::string WritingCardText(const ReroId& reroId) { return "書き込み中 " + FormatReroId(reroId); }

std::string ReaderGoneText(const std::string& customerId) {
    return "リーダーとの接続が切れました（カスタマーID " + customerId + "）";
}

std::string LogProblemText(const std::string& error) { return "ログに書き込めません: " + error; }

std::string LogFolderNotOpenedText(const std::string& error) { return "ログのフォルダを開けません: " + error; }

std::string RecordsUnreadableText(const std::string& path, const std::string& error) {
    return path.empty() ? error : "一覧を読めません: " + ShownText(path) + "\n" + error;
}

std::string RefusedRowText(const RecordRefusal& refusal) {
    return "一覧の行は書き込めません（行番号は表計算ソフトの行、見出しが 1 行目）\n" +
           RefusalLine(refusal, Language::Japanese) + "\n何も書き込んでいません。";
}

std::string RefusedRowsText(const std::string& path, const std::vector<RecordRefusal>& refused) {
    return ShownText(path) + "\n" + std::to_string(refused.size()) +
           " 行は書き込めません（行番号は表計算ソフトの行、見出しが 1 行目）\n" +
           RefusalLines(refused, Language::Japanese) + "何も書き込んでいません。";
}

std::string FormNamesNoColumnText(const std::string& path, const std::string& error) {
    return ShownText(path) + "\nフォームの " + error + "\n何も書き込んでいません。";
}

std::string ColumnNameWarningText(const std::string& name) {
    return "{" + ShownText(name) + "}は一覧から書き込むときだけ列の値になります";
}

std::string RecordsPreviewText(const std::string& path, const Records& records, const RecordsCheck& check) {
    return PreviewText(records, check, 1, Language::Japanese) + "\n" + ShownText(path);
}

namespace {

// The texts a rule counts, in the form's mode.
std::vector<int> FieldsOf(const RuleFigure& rule, bool mail) {
    switch (rule.rule) {
        case TagRule::NotEmpty:
            return {std::string(rule.field) == "URL" ? IDC_URL : IDC_MAIL_TO};
        case TagRule::Popup:
            return {IDC_POPUP};
        case TagRule::UrlAndPopup:
            return mail ? std::vector<int>{IDC_URL} : std::vector<int>{IDC_URL, IDC_POPUP};
        case TagRule::MailAndPopup:
            return {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY, IDC_POPUP};
        case TagRule::All:
            return {IDC_URL, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY, IDC_POPUP};
    }
    return {};
}

// A count of bytes with a true minus sign.
std::string Signed(int n) { return n < 0 ? "−" + std::to_string(-n) : std::to_string(n); }

}  // namespace

BudgetView BudgetViewOf(Operator& controls, const TagForm& form, const CustomerId& id) {
    TagBudget budget;
    std::string refusal;
    if (!BudgetOfControls(controls, form, id, budget, refusal)) {
        // A character code page 932 lacks: no count, the collection's message.
        return {"残り ? バイト", refusal, true, {}, ""};
    }
    BudgetView view;
    const RuleFigure* failing = budget.FirstFailing();
    const RuleFigure& shown = failing ? *failing : budget.Closest();
    view.text = std::string(shown.field) + ": " +
                (shown.atLeast ? std::string("空です") : "残り " + Signed(shown.Remaining()) + " バイト");
    view.tip = shown.message;
    view.fails = failing != nullptr;
    for (const RuleFigure& r : budget.rules) {
        if (!r.fails) continue;
        for (int id : FieldsOf(r, form.mailEnabled == 1)) {
            if (std::find(view.marked.begin(), view.marked.end(), id) == view.marked.end()) view.marked.push_back(id);
        }
    }
    for (const std::string& w : budget.warnings) view.warning += (view.warning.empty() ? "" : "　") + w;
    // A column's name in braces becomes a cell only in a run over a list.
    for (int id : {IDC_URL, IDC_POPUP, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY}) {
        if (id != IDC_URL && id != IDC_POPUP && form.mailEnabled != 1) continue;
        for (const std::string& name : ColumnNamesIn(controls.GetControlText(id))) {
            const std::string w = ColumnNameWarningText(name);
            if (view.warning.find(w) == std::string::npos) view.warning += (view.warning.empty() ? "" : "　") + w;
        }
    }
    return view;
}

std::string StateBeforeMessage(DialogCommand command, Buttons buttons, bool blocksSent) {
    if (command == DialogCommand::None) return "";
    if (buttons == Buttons::RetryCancel) {
        return command == DialogCommand::Scan ? "リーダーが見つかりません" : "ICカードが見つかりません";
    }
    if (buttons == Buttons::OkCancel) return "キーワードの確認";
    if (command == DialogCommand::Write) return blocksSent ? "書き込みに失敗しました" : "書き込みは行われませんでした";
    if (command == DialogCommand::Read) return "読み出しに失敗しました";
    return "";
}

std::string ResumeQuestionText(int nextRow, int held, int rows) {
    return "前回は行 " + std::to_string(nextRow) + " で中断しました（" + std::to_string(held) + " / " +
           std::to_string(rows) + " 行書き込み済み）。続きから書き込みますか？";
}

std::string AllRowsWrittenQuestion(int rows) {
    return "この一覧の " + std::to_string(rows) + " 行はすべて書き込み済みです。最初から書き込みますか？";
}

namespace {
std::string RowAndKey(int row, const std::string& key) {
    return "行 " + std::to_string(row) + (key.empty() ? "" : "（" + key + "）");
}
}  // namespace

std::string HoldsRowText(const std::string& card, int row, const std::string& key, const std::string& since) {
    return "カード " + card + " は" + RowAndKey(row, key) + "を " + since +
           " から保持しています。次のカードを置いてください";
}

std::string HeldRowOutcomeText(int row, const std::string& key) {
    return "書き込み済みのカード（行 " + std::to_string(row) + (key.empty() ? "" : "・" + key) + "）";
}

std::string OtherListQuestion(const std::string& card, const std::string& list, int row, const std::string& key,
                              const std::string& since) {
    return "カード " + card + " には一覧 " + list + " の" + RowAndKey(row, key) + "が " + since +
           " から書き込まれています。この一覧の行で上書きしますか？";
}

std::string OlderLogText(const std::string& older, const std::string& now) {
    return older + " は古い形式のログのため、そのまま残します。新しい行は " + now + " に書き込みます。";
}

std::string CardHistoryText(const std::string& card, const std::vector<std::string>& lines, int holds,
                            const std::string& last) {
    std::string text = "カード " + card + "\n\n";
    if (lines.empty()) return text + "このカードについての記録はありません。";
    for (const std::string& line : lines) text += line + "\n";
    if (holds >= 0) text += "\n最後の書き込み: " + last + "\n";
    if (holds == 1) text += "カードの内容はその書き込みの内容と同じです。";
    if (holds == 0)
        text +=
            "カードの内容はその書き込みの内容と違います。\n書き込み後に変わったか、書き込みが途中で終わっています。";
    return text;
}

}  // namespace ictag
