// The main dialog: the form for one tag, the menu bar, and a status line
// below the form. It owns the serial port and the core, implements the
// operator interface for the core and routes every command to it.
#pragma once

#include <QDialog>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandRun.h"
#include "app/DialogTexts.h"
#include "platform/Operator.h"
#include "reader/LineTrace.h"
#include "rero/DiroraCore.h"

class QLabel;
class QMenuBar;
class QAction;
class QProgressBar;
class QFrame;

namespace ictag {

class ReaderLabel;

class CSerialDlg : public QDialog, public Operator {
    Q_OBJECT

public:
    // The program's dialog: the machine's serial port and COM list.
    explicit CSerialDlg(QWidget* parent = nullptr);
    // On a line and COM list of the caller's (tests); the clock defaults to
    // one whose waits keep the window painting.
    CSerialDlg(SerialLine& line, std::vector<std::string> ports, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~CSerialDlg() override;

    // Every message box goes through here; unset, a modal QMessageBox is shown.
    using MessageHandler = std::function<Answer(const std::string& text, Buttons buttons)>;
    void SetMessageHandler(MessageHandler handler);

    // 1 when the operator gave up the reader scan, else 0: the process's
    // exit status once the dialog has ended.
    int ExitStatus() const { return exitStatus_; }
    // A core command (discovery, write, dump, ID display) is running.
    bool Busy() const { return run_.Busy(); }

    // The control with that id (nullptr when none), the control or label at
    // a template position (1-based), the menu item of a command.
    QWidget* Control(int id) const;
    QWidget* ControlAt(int order) const;
    QAction* MenuAction(int command) const;
    QMenuBar* MenuBar() const { return menuBar_; }
    QProgressBar* ProgressBar() const { return progress_; }
    QString StatusText() const;
    // The reader's text whole (the label may show its device path shortened).
    QString ReaderText() const;
    QLabel* StatusLabel() const { return statusText_; }
    ReaderLabel* ReaderTextLabel() const { return readerText_; }
    // "N 枚書き込み済み" and the last card written, in the status line.
    QLabel* CounterLabel() const { return counterText_; }
    DiroraCore& Core() { return core_; }
    // The byte budget under the URL edit, and whether it shows a failing rule.
    QLabel* BudgetLabel() const { return budget_; }
    bool BudgetFails() const { return budgetFails_; }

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

public slots:
    void OnConnectMessage();  // the discovery posted at start
    void OnConnectReader();   // ID_CONNECT_READER ("リーダーを再検索"): discovery again
    void OnBnClickedWrite();
    void OnBnClickedCheckUid();
    void OnBnClickedReadTag();
    void OnBnClickedSendMail();
    void OnBnClickedExit();  // IDOK: close the port, end the dialog
    void OnAppAbout();
    void OnLoadLastForm();  // ID_LOAD_LAST_FORM: the form of the last successful write
    void OnResetForm();     // ID_RESET_FORM: the start values
    void UpdateBudget();
    void OnVerifyAfterWrite(bool verify);  // ID_VERIFY_AFTER_WRITE, remembered per user
    void OnShowCardContent();              // ID_SHOW_CARD_CONTENT: read the card, show its content
    void OnFastLink(bool on);              // ID_FAST_LINK: the fast link on or off, remembered

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CSerialDlg(std::unique_ptr<SerialLine> ownLine, SerialLine* line, PortSource ports, Clock* clock, QWidget* parent);

    void BuildWindow();
    void BuildMenu();
    void OnInitDialog();
    // Runs one core command: the status line shows its progress, the command
    // buttons are disabled, input to the window is dropped, and a close asked
    // for meanwhile is carried out when it has ended.
    template <typename F>
    auto RunCommand(DialogCommand kind, F&& command);
    void FinishCommand();
    void SetCommandButtonsEnabled(bool enabled);
    // The status line says what the box about to open is about.
    void ShowStateBeforeMessage(Buttons buttons);
    void SaveLastForm();
    void SetComboState(int id, int index, const QString& text);
    void ShowReader();
    void ShowWriteOutcome(const WriteOutcome& outcome);
    void CountWrite(const WriteOutcome& outcome);

    std::unique_ptr<SerialLine> ownLine_;
    SerialLine& line_;
    std::unique_ptr<Clock> ownClock_;
    Clock& clock_;
    DiroraCore core_;
    // The trace of the line that ICTAG_TRACE=FILE asks for.
    TraceFile trace_;

    std::map<int, QWidget*> controls_;  // by id
    std::vector<QWidget*> byOrder_;     // by template position - 1
    std::map<int, QAction*> menuActions_;
    QMenuBar* menuBar_ = nullptr;
    QLabel* statusText_ = nullptr;
    ReaderLabel* readerText_ = nullptr;
    QLabel* counterText_ = nullptr;
    QFrame* counterRule_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* budget_ = nullptr;
    QWidget* focusBeforeCommand_ = nullptr;

    MessageHandler messageHandler_;
    int exitStatus_ = 0;
    int waitDepth_ = 0;
    CommandRun run_;
    bool budgetFails_ = false;
    bool discoveryPosted_ = false;
};

}  // namespace ictag
