// Texts of the dialogs that are not in the resource table: the buttons of
// the message boxes and the status line below the form. Shared by the Qt
// dialog and the Win32 dialog. UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/CustomerId.h"
#include "platform/Operator.h"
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
// reader went away and has not been found again.
ReaderStatus ReaderStatusOf(int com, const std::string& device, bool lost = false);

// The box that shows a card's content: its caption, its buttons, and what
// it says of a card that holds no tag image.
inline constexpr const char* kCardContentCaption = "カードの内容";
inline constexpr const char* kCloseButtonText = "閉じる";
inline constexpr const char* kLoadIntoFormButtonText = "フォームに読み込む";
inline constexpr const char* kNoTagContentText = "このカードにはタグの内容がありません";
// What the box shows: the card's ID, its decoded fields (or that it holds no
// tag image), an empty line and the 16 dump lines; lines end in "\n".
std::string CardContentText(const ReroId& reroId, const std::uint8_t* image);

// The status line's counter: cards written since start, and the last one.
std::string WriteCounterText(int cards, const ReroId& reroId);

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
