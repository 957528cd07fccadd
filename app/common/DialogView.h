// What the dialog's model asks of the window in front of it. The Qt shell
// (app/qt) and the Win32 shell (app/win32) implement it over their widgets,
// the tests over a record of the calls. Controls are named by their ids in
// the resource table, menu items by their commands; texts are UTF-8.
#pragma once

#include <string>
#include <vector>

#include "app/common/DialogTexts.h"
#include "platform/Operator.h"

namespace ictag {

class DialogView {
public:
    virtual ~DialogView() = default;

    // ---- Controls ----
    // A multi-line edit's lines end in "\r\n", as the core reads them.
    virtual std::string ControlText(int id) = 0;
    virtual void SetControlText(int id, const std::string& text) = 0;
    // The item a combo box shows selected, -1 for none. Whether its text was
    // typed is the model's to know (DialogModel::SetComboTyped).
    virtual int ComboSelection(int id) = 0;
    // `index` of one of its items selects that item; -1 leaves `text` in its
    // edit with no item selected.
    virtual void SetComboState(int id, int index, const std::string& text) = 0;
    virtual bool Checked(int id) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual bool ControlEnabled(int id) = 0;
    virtual void EnableControl(int id, bool enable) = 0;

    // ---- Menu items ----
    virtual void EnableMenuItem(int command, bool enable) = 0;
    virtual void CheckMenuItem(int command, bool checked) = 0;

    // ---- The status line and the budget ----
    // The state of the dialog, or the outcome of the last command.
    virtual void SetStatusText(const std::string& text) = 0;
    // A command's progress, `done` (0 to `total`) of `total` steps; `text`
    // says what it is doing.
    virtual void ShowProgress(const std::string& text, int done, int total) = 0;
    virtual void HideProgress() = 0;
    // The counter of cards written; hidden while empty.
    virtual void SetCounterText(const std::string& text) = 0;
    virtual void SetReaderStatus(const ReaderStatus& reader) = 0;
    // The byte budget under the URL edit.
    virtual void SetBudget(const BudgetView& budget) = 0;
    // The large line under the budget (kRunOutcomePlace) that tells a run's
    // cards; empty text: nothing shows.
    virtual void SetRunOutcome(const RunOutcomeView& outcome) = 0;
    // A short sound: a card of a run failed.
    virtual void Beep() = 0;

    // ---- Boxes, modal ----
    virtual Answer ShowMessageBox(const std::string& text, Buttons buttons) = 0;
    // A question with OK and キャンセル, キャンセル the default (Enter and
    // Escape answer it); true for OK.
    virtual bool AskQuestion(const std::string& question) = 0;
    // The card content box; the lines of `text` end in "\n". With
    // `canLoad`, it has the button フォームに読み込む too: true when the
    // operator pressed it.
    virtual bool ShowCardContent(const std::string& text, bool canLoad) = 0;
    // The card history box: lines ended by "\n", read-only, with 閉じる.
    virtual void ShowCardHistory(const std::string& text) = 0;
    virtual void ShowAbout() = 0;
    // A list's run that went on before: the question with 続きから (the
    // default), 最初から and キャンセル (Escape), and the row to begin at
    // (1 to `rows`, `startRow` at first), which 続きから takes.
    virtual ResumeAnswer AskResume(const std::string& question, int startRow, int rows) = 0;
    // One of `choices` (at least two), the first offered, with OK (the
    // default) and キャンセル (Escape): the index chosen, or -1 for キャンセル.
    virtual int AskChoice(const std::string& caption, const std::string& question,
                          const std::vector<std::string>& choices) = 0;
    // The file chooser for a records file (*.csv), in the dialog's language,
    // opened in `folder` (empty: the system's choice); its path in UTF-8, or
    // empty when the operator cancelled.
    virtual std::string ChooseRecordsFile(const std::string& folder) = 0;
    // The look before a records run: `text` in one box with the buttons
    // 書き込み開始 and キャンセル, キャンセル the default (Enter and Escape
    // answer it, as in the other questions: an Enter meant for the file
    // chooser writes nothing); true for 書き込み開始.
    virtual bool AskToStart(const std::string& text) = 0;
    // The folder shown by the system's file manager; false when it cannot be.
    virtual bool OpenFolder(const std::string& path) = 0;

    // ---- While the core works ----
    // From HoldInput to ReleaseInput the operator's clicks and keys on the
    // window are dropped, never replayed afterwards; only Escape and the
    // close box still reach the model (as DialogModel::OnClose), and a click
    // on the push button `stopButton` (0: none) as DialogModel::OnCommand.
    // The keyboard focus comes back where it was.
    virtual void HoldInput(int stopButton) = 0;
    virtual void ReleaseInput() = 0;
    virtual void SetWaitCursor(bool waiting) = 0;
    // Handles the window's pending events (paint, timers, the close box;
    // input is held back as above), waiting up to `ms` for more to arrive.
    virtual void PumpEvents(unsigned ms) = 0;
    // Paints the window now, before a box takes over or a script looks.
    virtual void PaintNow() = 0;

    // ---- Ways out ----
    // The dialog ends; `result` is IDOK or IDCANCEL.
    virtual void EndDialog(int result) = 0;
    // Calls DialogModel::OnClose(IDCANCEL) once the event being handled
    // has returned: a close asked for during a command.
    virtual void PostClose() = 0;
    // A fault the window has no place for (a bad environment value, a trace
    // that cannot be opened): on standard error where the program has one.
    virtual void Warn(const std::string& text) = 0;
};

}  // namespace ictag
