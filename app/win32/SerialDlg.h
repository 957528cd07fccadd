// The main dialog on Win32: template IDD_MAIN_DIALOG built from the resource
// table, menu IDR_MAINMENU, the about item in the system menu, and a status
// line with a progress bar below the form. Its behaviour is the model's
// (app/common/DialogModel.h): the dialog forwards the operator's events to
// it and carries out its view calls on the windows.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/DialogModel.h"
#include "app/common/DialogView.h"
#include "app/win32/UserSettings.h"
#include "app/win32/Win32.h"

namespace ictag {

// Posted by the dialog to itself when it starts: reader discovery.
inline constexpr UINT WM_CONNECT_READER = 0x800;

class CSerialDlg final : public DialogView {
public:
    // The program's dialog: the machine's serial port and COM list.
    explicit CSerialDlg(HINSTANCE instance);
    // On a line and COM list of the caller's (tests); the clock defaults to
    // one whose waits keep the window painting.
    CSerialDlg(HINSTANCE instance, SerialLine& line, std::vector<std::string> ports, Clock* clock = nullptr);
    ~CSerialDlg() override;
    CSerialDlg(const CSerialDlg&) = delete;
    CSerialDlg& operator=(const CSerialDlg&) = delete;

    // Runs the dialog modally; returns the process's exit status: 1 when
    // the operator gave up the reader scan, 2 when the window could not be
    // made, else 0.
    int DoModal();

    DialogModel& Model() { return model_; }
    bool Busy() const { return model_.Busy(); }
    void SetMessageHandler(DialogModel::MessageHandler handler) { model_.SetMessageHandler(std::move(handler)); }
    // The dialog's window while it runs, else nullptr.
    HWND Window() const { return hwnd_; }
    // The byte budget under the URL edit, whether it shows a failing rule,
    // and a control's tooltip.
    HWND BudgetLabel() const { return budget_; }
    // The keyword warnings beside it (its tooltip has them whole).
    HWND WarningLabel() const { return warning_; }
    // The large line of a run's outcome.
    HWND RunOutcomeLabel() const { return outcome_; }
    bool BudgetFails() const { return model_.Budget().fails; }
    std::string ToolTipOf(HWND control) const;
    // The control or label of a row of the template (0-based, the table's
    // order), whatever the z-order has become; nullptr when none.
    HWND ControlAt(std::size_t row) const { return row < byOrder_.size() ? byOrder_[row] : nullptr; }
    // The status line's rows (0: the outcome and the progress bar; 1: the
    // counter and the reader), and the text of one of their parts, counted
    // across both rows (0: the outcome of the last command; the reader's
    // part is the last).
    HWND StatusBar(int row = 0) const { return row == 0 ? status_ : status2_; }
    std::string StatusText(int part) const;
    // Where the status line says the reader is.
    std::string ReaderText() const { return reader_.Whole(); }

    // DialogView.
    std::string ControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    int ComboSelection(int id) override;
    void SetComboState(int id, int index, const std::string& text) override;
    bool Checked(int id) override;
    void SetChecked(int id, bool checked) override;
    bool ControlEnabled(int id) override;
    void EnableControl(int id, bool enable) override;
    void EnableMenuItem(int command, bool enable) override;
    void CheckMenuItem(int command, bool checked) override;
    void SetStatusText(const std::string& text) override;
    void ShowProgress(const std::string& text, int done, int total) override;
    void HideProgress() override;
    void SetCounterText(const std::string& text) override;
    void SetReaderStatus(const ReaderStatus& reader) override;
    void SetBudget(const BudgetView& budget) override;
    void SetRunOutcome(const RunOutcomeView& outcome) override;
    void Beep() override;
    std::string ChooseRecordsFile(const std::string& folder) override;
    bool AskToStart(const std::string& text) override;
    bool OpenFolder(const std::string& path) override;
    Answer ShowMessageBox(const std::string& text, Buttons buttons) override;
    bool AskQuestion(const std::string& question) override;
    bool ShowCardContent(const std::string& text, bool canLoad) override;
    ResumeAnswer AskResume(const std::string& question, int startRow, int rows) override;
    int AskChoice(const std::string& caption, const std::string& question,
                  const std::vector<std::string>& choices) override;
    void ShowCardHistory(const std::string& text) override;
    void ShowAbout() override;
    void HoldInput(int stopButton) override;
    void ReleaseInput() override;
    void SetWaitCursor(bool waiting) override;
    void PumpEvents(unsigned ms) override;
    void PaintNow() override;
    void EndDialog(int result) override;
    void PostClose() override;
    void Warn(const std::string& text) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

    void OnInitDialog();
    void FitTexts();
    void BuildMenu();
    void AddAboutToSystemMenu();
    void BuildStatusLine();
    void LayoutStatusLine();
    void OnCommand(int id, int notification);
    void OnPaintIconic();
    void BuildBudgetAndToolTips();
    void SetToolTip(HWND control, const std::string& text);
    void QueueBudgetUpdate();
    INT_PTR OnColourStatic(HDC dc, HWND control);
    INT_PTR OnColourEdit(HDC dc, HWND control);
    static LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam);

    HINSTANCE instance_;
    // The registry, or portable.ini beside the program with the day logs
    // beside it too (portableLogFolder_).
    std::string portableLogFolder_;
    std::unique_ptr<SettingsStore> store_ = ChooseSettingsStore(portableLogFolder_);
    DialogModel model_;

    HWND hwnd_ = nullptr;
    HWND status_ = nullptr;
    HWND status2_ = nullptr;
    HWND progress_ = nullptr;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::wstring statusText_;
    std::wstring counterText_;  // cards written since start, and the last one
    ReaderStatus reader_{kNoReaderStatus, "", ""};
    std::vector<HWND> byOrder_;  // the template's controls, in its order
    HWND focusBeforeCommand_ = nullptr;
    HWND budget_ = nullptr;
    HWND warning_ = nullptr;
    HWND outcome_ = nullptr;  // a run's card outcomes, large
    HFONT outcomeFont_ = nullptr;
    HFONT fittedFont_ = nullptr;  // the large line's font made smaller for a text too wide at 150 %
    RunOutcomeView::Tone outcomeTone_ = RunOutcomeView::Tone::Plain;
    HWND stopButton_ = nullptr;  // its clicks reach the model while input is held
    RECT budgetRow_{};           // the row under the URL edit that both share
    std::set<int> marked_;       // fields that break a length rule
    HBRUSH markedBrush_ = nullptr;
    HWND tooltip_ = nullptr;
    std::set<HWND> tools_;  // the controls the tooltip control knows
    HACCEL accelerators_ = nullptr;
    HHOOK messageFilter_ = nullptr;
    bool budgetQueued_ = false;
    bool waiting_ = false;    // the wait cursor is shown
    bool answering_ = false;  // a message box is open
};

}  // namespace ictag
