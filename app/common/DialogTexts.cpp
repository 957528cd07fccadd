/*
 * Turns the results and states of the core into the Japanese texts that the dialog shows: status
 * line, run outcome, byte budget and the wording of errors. Each function works from its arguments
 * and keeps nothing between calls, so the order of calls does not matter. The budget view also
 * reads the form through the Operator it is given, and uses a local table from rule to control ids
 * to say which fields to mark.
 */
#include "app/common/DialogTexts.h"

#include <algorithm>

#include "platform/ControlIds.h"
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
    // Reached only by a value that is none of the cases above; a new kind without a case would
    // show an empty text.
    return "";
}

std::string WriteOutcomeText(const WriteOutcome& outcome, const std::string& time) {
    switch (outcome.result) {
        // The parentheses around the choice are needed: without them the time would be added to
        // the second text only.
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
    // Tested before the port number, so a lost reader is shown as none even when com still holds
    // its old number.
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
    // Memory that does not hold a tag image is shown as a dump under a note, so the operator still
    // sees the bytes.
    if (!HoldsTagImage(image)) return id + kNoTagContentText + "\n\n" + FormatTagDump(image, "\n");
    return id + FormatCardContent(image, "\n");
}

std::string WriteCounterText(int cards, int failed, const ReroId* last) {
    std::string text = std::to_string(cards) + " 枚書き込み済み（失敗 " + std::to_string(failed) + "）";
    // last is null when there is no card to name yet; the part about it is then left out.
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
            // Tested before differs, because an interrupted write has its own text. It leaves out
            // the request to lay the card again, which the other failures end with, and says that
            // the card is partly written.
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
    // A nextRow of 0 or less means there is no row to name. With 10 written, 2 failed and nextRow
    // 11 the bracket reads "（10 枚書き込み、失敗 2 回、次は行 11）".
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
    return "一覧を読めません: " + (path.empty() ? error : path + " " + error);
}

std::string NoRecordRowsText(const std::string& path) { return "一覧に行がありません: " + path; }

std::string RefusedRowText(const RecordRefusal& refusal) {
    // The message is preferred, and the reason stands in when there is none.
    const std::string why = refusal.message.empty() ? refusal.reason : refusal.message;
    return "一覧の " + std::to_string(refusal.row) + " 行目は書き込めません（" + refusal.fields + "）\n" + why +
           "\n何も書き込んでいません。";
}

namespace {

// The texts a rule counts, in the form's mode.
std::vector<int> FieldsOf(const RuleFigure& rule, bool mail) {
    switch (rule.rule) {
        case TagRule::NotEmpty:
            // Made a std::string so that the characters are compared, not pointers. Any field name
            // other than "URL" is taken for the mail address.
            return {std::string(rule.field) == "URL" ? IDC_URL : IDC_MAIL_TO};
        case TagRule::Popup:
            return {IDC_POPUP};
        case TagRule::UrlAndPopup:
            // In mail mode the popup is left to the rule that counts it with the mail texts, so
            // only the URL is marked here.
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
    // The first failing rule decides the text; when all hold, it is the one closest to its limit.
    // A rule exceeded by 5 bytes reads "残り −5 バイト".
    const RuleFigure& shown = failing ? *failing : budget.Closest();
    view.text = std::string(shown.field) + ": " +
                (shown.atLeast ? std::string("空です") : "残り " + Signed(shown.Remaining()) + " バイト");
    view.tip = shown.message;
    view.fails = failing != nullptr;
    // The text names one rule, but the fields of every failing rule are marked.
    for (const RuleFigure& r : budget.rules) {
        if (!r.fails) continue;
        for (int id : FieldsOf(r, form.mailEnabled == 1)) {
            // Rules overlap in their fields: in mail mode IDC_POPUP belongs to both Popup and
            // MailAndPopup. The search keeps an id from being listed twice when both fail. Here id
            // is the control's and hides the customer ID parameter of the same name.
            if (std::find(view.marked.begin(), view.marked.end(), id) == view.marked.end()) view.marked.push_back(id);
        }
    }
    for (const std::string& w : budget.warnings) view.warning += (view.warning.empty() ? "" : "　") + w;
    return view;
}

// The tests go from the general to the particular. With no command running there is nothing to
// say; then the buttons decide, as a retry box is about a missing reader or card and an OK/cancel
// box about keywords. Only a box with other buttons is judged by its command.
std::string StateBeforeMessage(DialogCommand command, Buttons buttons, bool blocksSent) {
    if (command == DialogCommand::None) return "";
    if (buttons == Buttons::RetryCancel) {
        return command == DialogCommand::Scan ? "リーダーが見つかりません" : "ICカードが見つかりません";
    }
    if (buttons == Buttons::OkCancel) return "キーワードの確認";
    // blocksSent matters only here: once blocks have gone out the card may have changed, so the
    // text must not claim that nothing was written.
    if (command == DialogCommand::Write) return blocksSent ? "書き込みに失敗しました" : "書き込みは行われませんでした";
    if (command == DialogCommand::Read) return "読み出しに失敗しました";
    return "";
}

}  // namespace ictag
