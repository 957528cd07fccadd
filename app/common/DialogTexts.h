// Texts of the dialogs that are not in the resource table: the buttons of
// the message boxes and the status line below the form. Shared by the Qt
// dialog and the Win32 dialog. UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CustomerId.h"
#include "platform/Operator.h"
#include "rero/CardStack.h"
#include "rero/Records.h"
#include "rero/TagWriting.h"
#include "tag/TagForm.h"

namespace ictag {

// Message box buttons in the operator's language; the no-reader prompt asks
// for the 再試行 button by name.
inline constexpr const char* kRetryButtonText = "再試行(&R)";
inline constexpr const char* kCancelButtonText = "キャンセル";
inline constexpr const char* kOkButtonText = "OK";

inline constexpr const char* kNoReaderStatus = "リーダー未接続";
inline constexpr const char* kReaderConnectedStatus = "リーダー接続済み";

// What a running command is doing.
const char* ProgressText(ProgressKind kind);

// The outcome of a write, ending in `time` (HH:MM:SS).
std::string WriteOutcomeText(const WriteOutcome& outcome, const std::string& time);

// Where the reader was found, as "<head><device><tail>": of these only the
// device may be shortened on a narrow status line. `device` empty: no tail.
struct ReaderStatus {
    std::string head;
    std::string device;
    std::string tail;
    std::string Whole() const { return head + device + tail; }
};
// `com` 0: the reader is connected, its COM number unknown. `lost`: the
// reader went away and has not been found again. `mode` (LinkModeText)
// follows at the end.
ReaderStatus ReaderStatusOf(int com, const std::string& device, bool lost = false, const std::string& mode = "");
// The File menu's switches that change every write, as the status line
// names them: "高速", "確認", "高速・確認", or empty.
std::string LinkModeText(bool fast, bool verify);

// The box that shows a card's content: its caption, its buttons, and what
// it says of a card that holds no tag image.
inline constexpr const char* kCardContentCaption = "カードの内容";
inline constexpr const char* kCloseButtonText = "閉じる";
inline constexpr const char* kLoadIntoFormButtonText = "フォームに読み込む";
inline constexpr const char* kNoTagContentText = "このカードにはタグの内容がありません";
// What the box shows: the card's ID, its decoded fields (or that it holds no
// tag image), an empty line and the 16 dump lines; lines end in "\n".
std::string CardContentText(const ReroId& reroId, const std::uint8_t* image);

// The status line's counter: the cards written well since start (each
// card once), the attempts that failed, and the last card written;
// `last` nullptr: none yet.
std::string WriteCounterText(int cards, int failed, const ReroId* last);

// ---- Continuous writing ----
// 書き込み's label while a run goes on: the button stops it.
inline constexpr const char* kStopButtonText = "停止";
// Asked before a write outside a run to a card written well since start.
inline constexpr const char* kAlreadyWrittenQuestion = "このカードは書き込み済みです。もう一度書き込みますか？";
inline constexpr const char* kLayCardText = "カードを置いてください";
inline constexpr const char* kTakeCardOffText = "カードを取り除いて、次のカードを置いてください";
// The green and the red of a card's outcome, as 0xRRGGBB.
inline constexpr unsigned kOutcomeGoodRgb = 0x007A1F;
inline constexpr unsigned kOutcomeBadRgb = 0xCC0000;
// The large line under the budget that tells each card's outcome in a run.
struct RunOutcomeView {
    enum class Tone { Plain, Good, Bad };
    std::string text;
    Tone tone = Tone::Plain;
    bool operator==(const RunOutcomeView&) const = default;
};
// The colour of a tone as 0xRRGGBB: false for Plain, which takes the
// window's text colour.
inline bool RunOutcomeRgb(RunOutcomeView::Tone tone, unsigned& rgb) {
    if (tone == RunOutcomeView::Tone::Plain) return false;
    rgb = tone == RunOutcomeView::Tone::Good ? kOutcomeGoodRgb : kOutcomeBadRgb;
    return true;
}
// A card named short, by the last four digits of its ID: "…C003".
std::string ShortCardId(const ReroId& reroId);
// What a failed write left on the card: "カード …C003 は書きかけです（ブロック
// 23 まで）", the last block acknowledged; block 0 not acknowledged: nothing.
std::string HalfWrittenText(const ReroId& reroId, int failedBlock);
// The large line after a card, always naming it: "書き込み完了
// 0123456789ABCDEF", "カード …C003 は書きかけです（ブロック 34 まで）— もう一度置いてください".
RunOutcomeView RunCardOutcome(const WriteOutcome& outcome);
// A card written well before, laid again during a run: the question
// whether to write it again, and what the large line says when it is not.
// `when`: the time of day it was written ("HH:MM:SS"; empty: unknown).
std::string WriteAgainQuestion(const ReroId& reroId, const std::string& when);
std::string AlreadyWrittenText(const ReroId& reroId, const std::string& when);
// The status line while a run waits after a card that failed: that card
// again, or another.
std::string LayFailedCardAgainText(const ReroId& reroId);
// 停止's label once the first stop has been asked for: the run ends after
// the card, and a second press stops it between two blocks.
inline constexpr const char* kStopPendingButtonText = "停止待ち…";
// Where a records run is: "行 3 / 50".
std::string RecordRowText(int row, int rows);
// What the status line says when a run has ended: whether the operator
// stopped it, how many cards were written and failed, and with records the
// row that comes next.
std::string RunEndText(const StackSummary& summary);
// The large line while a card is written: "書き込み中 0123456789ABCDEF".
std::string WritingCardText(const ReroId& reroId);
// The large line when the reader's line hung up during a run; `lastCard`:
// the attempt just before, whose half-written card is named (nullptr: none).
std::string ReaderGoneText(const std::string& customerId, const WriteOutcome* lastCard = nullptr);

// ---- The day log and the records file ----
inline constexpr const char* kNoLogFolderText = "ログのフォルダが決まりません（ホームフォルダが分かりません）";
// The day log cannot take a line: "ログに書き込めません: <why>".
std::string LogProblemText(const std::string& error);
// The day log is held by another program (`held`: LogHeldText of it), and
// the dialog goes on in `other`, another file of the same day:
// "ログ …\2027-01-04.csv を別のプログラム（Excel など）が開いています。
// このあとは 2027-01-04 (2).csv に書き込みます".
std::string DayLogGoesOnText(const std::string& held, const std::string& other);
// The log's folder cannot be opened for the operator.
std::string LogFolderNotOpenedText(const std::string& error);
// A records file that cannot be read (`path` empty: `error` names it).
std::string RecordsUnreadableText(const std::string& path, const std::string& error);
// A row the records file cannot give a card, and that nothing was written.
std::string RefusedRowText(const RecordRefusal& refusal);
// Every row the list cannot give a card (by the spreadsheet's rows), and
// that nothing was written.
std::string RefusedRowsText(const std::string& path, const std::vector<RecordRefusal>& refused);
// A text of the operator's form names a column the list does not have.
std::string FormNamesNoColumnText(const std::string& path, const std::string& error);
// The look before a records run, and the button that starts it.
std::string RecordsPreviewText(const std::string& path, const Records& records, const RecordsCheck& check);
inline constexpr const char* kStartWritingButtonText = "書き込み開始";
// A form text names a column in braces: "{会員番号}は一覧から書き込むときだけ列の値になります".
std::string ColumnNameWarningText(const std::string& name);
inline constexpr const char* kRecordsCaption = "一覧から書き込み";
inline constexpr const char* kRecordsPreviewCaption = "一覧の書き込み内容";

// The questions that keep a typed form from being lost or written by
// mistake.
inline constexpr const char* kSampleFormQuestion = "サンプルの内容のまま書き込みますか？";
inline constexpr const char* kResetFormQuestion = "入力した内容を消して初期値に戻しますか？";

// The tooltip of 書き込み, which names its shortcut.
inline constexpr const char* kWriteToolTip = "書き込み (Ctrl+Enter)";

// The colour of the byte budget when a rule fails (red), as 0xRRGGBB.
inline constexpr unsigned kBudgetFailingRgb = 0xCC0000;
// The background of a field that breaks a length rule (light red).
inline constexpr unsigned kBreakingFieldRgb = 0xFFE0E0;

// The byte budget under the URL edit: "<field>: 残り N バイト" for the rule
// that fails first, else for the rule closest to failing in the form's mode
// ("ポップアップ: 残り −3 バイト", "URL: 空です"); its tooltip that rule's
// message; the fields that break a rule, to be marked; and what looks like a
// keyword but will stay as typed. `controls` holds the form as the operator
// typed it.
struct BudgetView {
    std::string text;
    std::string tip;
    bool fails = false;
    std::vector<int> marked;  // control ids
    std::string warning;      // empty: none
};
BudgetView BudgetViewOf(Operator& controls, const TagForm& form, const CustomerId& id);

// What the status line says while the message box of a running command is
// open, so that it never shows the state before the command.
enum class DialogCommand { None, Scan, Write, Read };
// `blocksSent`: the write had sent a block when the box opened. Empty when
// the command shows no message box of its own.
std::string StateBeforeMessage(DialogCommand command, Buttons buttons, bool blocksSent);

// ---- The journal of a list, and a card's history ----
// The answer to the resume question: 続きから from `row`, 最初から, or キャンセル.
struct ResumeAnswer {
    enum class Choice { Continue, FromStart, Cancel };
    Choice choice = Choice::Cancel;
    int row = 0;
};
// "前回は行 37 で中断しました（36 / 200 行書き込み済み）。続きから書き込みますか？"
std::string ResumeQuestionText(int nextRow, int held, int rows);
inline constexpr const char* kResumeCaption = "一覧から書き込み";
inline constexpr const char* kResumeContinueText = "続きから";
inline constexpr const char* kResumeFromStartText = "最初から";
inline constexpr const char* kResumeStartRowText = "開始行:";
// The question, asked once per list, of the column that tells its rows
// apart (its value goes into each journal line).
inline constexpr const char* kKeyColumnCaption = "一覧から書き込み";
inline constexpr const char* kKeyColumnQuestion = "一覧の行を見分ける列を選んでください";
// A list whose every row is on a card: asked before it is written again.
std::string AllRowsWrittenQuestion(int rows);
// The status line when a card that holds another row of the list is laid:
// "カード 000000000000000C は行 5（会員005）を 10:42 から保持しています。次のカードを置いてください".
std::string HoldsRowText(const std::string& card, int row, const std::string& key, const std::string& since);
// The same, short, for the large line: "書き込み済みのカード（行 5・会員005）".
std::string HeldRowOutcomeText(int row, const std::string& key);
// Asked when a card that holds a row of another list is laid.
std::string OtherListQuestion(const std::string& card, const std::string& list, int row, const std::string& key,
                              const std::string& since);
// The day log of an older shape: its lines go to another file, said once.
std::string OlderLogText(const std::string& older, const std::string& now);
inline constexpr const char* kCardHistoryCaption = "カードの履歴";
// The history box: the card, each line about it, and whether it still
// holds the image last written (`holds`: -1 nothing to compare).
std::string CardHistoryText(const std::string& card, const std::vector<std::string>& lines, int holds,
                            const std::string& last);

}  // namespace ictag
