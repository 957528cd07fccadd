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
// "書き込み完了 0123456789ABCDEF", "失敗: ブロック 35 — もう一度カードを置いてください".
RunOutcomeView RunCardOutcome(const WriteOutcome& outcome);
// Where a records run is: "行 3 / 50".
std::string RecordRowText(int row, int rows);
// What the status line says when a run has ended: whether the operator
// stopped it, how many cards were written and failed, and with records the
// row that comes next.
std::string RunEndText(const StackSummary& summary);
// The large line while a card is written: "書き込み中 0123456789ABCDEF".
std::string WritingCardText(const ReroId& reroId);
// The large line when the reader's line hung up during a run.
std::string ReaderGoneText(const std::string& customerId);

// ---- The day log and the records file ----
inline constexpr const char* kNoLogFolderText = "ログのフォルダが決まりません（ホームフォルダが分かりません）";
// The day log cannot take a line: "ログに書き込めません: <why>".
std::string LogProblemText(const std::string& error);
// The log's folder cannot be opened for the operator.
std::string LogFolderNotOpenedText(const std::string& error);
// A records file that cannot be read (`path` empty: `error` names it), or
// that holds no row.
std::string RecordsUnreadableText(const std::string& path, const std::string& error);
std::string NoRecordRowsText(const std::string& path);
// A row the records file cannot give a card, and that nothing was written.
std::string RefusedRowText(const RecordRefusal& refusal);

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

}  // namespace ictag
