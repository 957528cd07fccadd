// The main dialog on Win32: template IDD_MAIN_DIALOG built from the resource
// table, menu IDR_MAINMENU, the about item in the system menu, and a status
// line with a progress bar below the form. It owns the serial port and the
// core, implements the operator interface for the core and routes every
// command to it.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/CommandRun.h"
#include "app/common/DialogTexts.h"
#include "platform/Operator.h"
#include "reader/LineTrace.h"
#include "rero/DiroraCore.h"
#include "app/win32/MessagePump.h"
#include "app/win32/Win32.h"

namespace ictag {

// Posted by the dialog to itself when it starts: reader discovery.
inline constexpr UINT WM_CONNECT_READER = 0x800;

class CSerialDlg final : public Operator {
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
    // the operator gave up the reader scan, else 0.
    int DoModal();

    // Every message box goes through here; unset, MessageBoxW is shown.
    using MessageHandler = std::function<Answer(const std::string& text, Buttons buttons)>;
    void SetMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
    // The dialog's window while it runs, else nullptr.
    HWND Window() const { return hwnd_; }
    // A core command (discovery, write, dump, ID display) is running.
    bool Busy() const { return run_.Busy(); }
    // The byte budget under the URL edit, whether it shows a failing rule,
    // and a control's tooltip.
    HWND BudgetLabel() const { return budget_; }
    bool BudgetFails() const { return budgetFails_; }
    std::string ToolTipOf(HWND control) const;
    // The control or label of a row of the template (0-based, the table's
    // order), whatever the z-order has become; nullptr when none.
    HWND ControlAt(std::size_t row) const { return row < byOrder_.size() ? byOrder_[row] : nullptr; }
    // The status line, and the text of one of its parts (0: the outcome of
    // the last command; the reader's part is the last).
    HWND StatusBar() const { return status_; }
    std::string StatusText(int part) const;
    // Where the status line says the reader is.
    std::string ReaderText() const { return reader_.Whole(); }

    // Operator.
    Answer MessageBox(const std::string& text, Buttons buttons) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::string GetControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    int GetComboIndex(int id) override;
    int GetCheckState(int id) override;
    void EnableControl(int id, bool enable) override;
    void ReportProgress(ProgressKind kind, int done, int total) override;

private:
    CSerialDlg(HINSTANCE instance, std::unique_ptr<SerialLine> ownLine, SerialLine* line, PortSource ports,
               Clock* clock);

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

    void OnConnectMessage();  // the discovery posted at start
    void OnConnectReader();   // ID_CONNECT_READER: discovery again
    void OnFastLink();        // ID_FAST_LINK: the fast link on or off, remembered
    void OnBnClickedWrite();
    void OnBnClickedCheckUid();
    void OnBnClickedReadTag();
    void OnBnClickedSendMail();
    // IDOK, Escape and the close box: close the port, end the dialog with
    // `result` (or once the running command has ended).
    void Close(int result);
    void OnAppAbout();

    // Runs one core command: the status line shows its progress, and a close
    // asked for meanwhile is carried out when it has ended.
    template <typename F>
    auto RunCommand(DialogCommand kind, F&& command);
    void FinishCommand();
    void SetCommandButtonsEnabled(bool enabled);
    void ShowStateBeforeMessage(Buttons buttons);
    void SaveLastForm();
    void OnLoadLastForm();  // ID_LOAD_LAST_FORM: the form of the last successful write
    void OnResetForm();     // ID_RESET_FORM: the start values
    void SetComboState(int id, int index, const std::string& text);
    void OnVerifyAfterWrite();  // ID_VERIFY_AFTER_WRITE: read every written card back
    void OnShowCardContent();   // ID_SHOW_CARD_CONTENT: the card's decoded content
    void BuildBudgetAndToolTips();
    void SetToolTip(HWND control, const std::string& text);
    void UpdateBudget();
    void QueueBudgetUpdate();
    INT_PTR OnColourStatic(HDC dc, HWND control);
    static LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam);
    void SetStatusText(const std::string& text);
    // The reader as the core knows it now: found elsewhere, or lost.
    void ShowReader();
    void ShowWriteOutcome(const WriteOutcome& outcome);

    HINSTANCE instance_;
    std::unique_ptr<SerialLine> ownLine_;
    SerialLine& line_;
    PumpingClock pumpingClock_;
    Clock& clock_;
    DiroraCore core_;
    TraceFile trace_;  // $ICTAG_TRACE, when set
    MessageHandler messageHandler_;

    HWND hwnd_ = nullptr;
    HWND status_ = nullptr;
    HWND progress_ = nullptr;
    HICON largeIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    std::wstring statusText_;
    std::wstring counterText_;  // cards written since start, and the last one
    ReaderStatus reader_{kNoReaderStatus, "", ""};
    std::map<int, bool> typed_;  // combo ids whose text the operator typed
    std::vector<HWND> byOrder_;  // the template's controls, in its order
    std::map<int, bool> enabledBeforeCommand_;
    HWND focusBeforeCommand_ = nullptr;
    HWND budget_ = nullptr;
    HWND tooltip_ = nullptr;
    std::set<HWND> tools_;  // the controls the tooltip control knows
    HACCEL accelerators_ = nullptr;
    HHOOK messageFilter_ = nullptr;
    bool budgetFails_ = false;
    bool budgetQueued_ = false;

    int exitStatus_ = 0;
    int waitDepth_ = 0;
    bool answering_ = false;  // a message box is open
    CommandRun run_;
};

}  // namespace ictag
