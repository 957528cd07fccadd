// The main dialog in Qt: the form for one tag, the menu bar and the status
// line, built from the resource table. Its behaviour is the model's
// (app/common/DialogModel.h): the dialog forwards the operator's events to it
// and carries out its view calls on the widgets.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <vector>

#include "app/common/DialogModel.h"
#include "app/common/DialogView.h"
#include "app/qt/Settings.h"

class QLabel;
class QMenu;
class QMenuBar;
class QAction;
class QProgressBar;
class QStatusBar;
class QFrame;

namespace ictag {

class ReaderLabel;

class CSerialDlg : public QDialog, public DialogView {
    Q_OBJECT

public:
    // The program's dialog: the machine's serial port and COM list.
    explicit CSerialDlg(QWidget* parent = nullptr);
    // On a line and COM list of the caller's (tests); the clock defaults to
    // one whose waits keep the window painting.
    CSerialDlg(SerialLine& line, std::vector<std::string> ports, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~CSerialDlg() override;

    DialogModel& Model() { return model_; }
    DiroraCore& Core() { return model_.Core(); }
    bool Busy() const { return model_.Busy(); }
    int ExitStatus() const { return model_.ExitStatus(); }
    void SetMessageHandler(DialogModel::MessageHandler handler) { model_.SetMessageHandler(std::move(handler)); }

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
    // The byte budget under the URL edit, and whether it shows a failing rule.
    QLabel* BudgetLabel() const { return budget_; }
    // The keyword warnings beside it (its tooltip has them whole).
    QLabel* WarningLabel() const { return warning_; }
    bool BudgetFails() const { return model_.Budget().fails; }
    // The large line of a run's card outcomes.
    QLabel* OutcomeLabel() const { return outcome_; }
    int Beeps() const { return beeps_; }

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

protected:
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Init();
    void BuildWindow();
    void BuildMenu();
    void ConnectControls();
    void LayoutStatusLine();

    UserSettingsStore store_;
    DialogModel model_;

    std::map<int, QWidget*> controls_;  // by id
    std::vector<QWidget*> byOrder_;     // by template position - 1
    std::map<int, QAction*> menuActions_;
    std::map<std::string, QMenu*> submenus_;  // by name
    QMenuBar* menuBar_ = nullptr;
    QStatusBar* status2_ = nullptr;  // the status line's second row
    QLabel* statusText_ = nullptr;
    ReaderLabel* readerText_ = nullptr;
    QLabel* counterText_ = nullptr;
    QFrame* counterRule_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* budget_ = nullptr;
    QLabel* warning_ = nullptr;
    QRect budgetRow_;  // the row under the URL edit that both share
    QLabel* outcome_ = nullptr;
    int beeps_ = 0;
    QWidget* stopButton_ = nullptr;  // its clicks reach the model while input is held
    QWidget* focusBeforeCommand_ = nullptr;
    bool holding_ = false;  // the operator's input is dropped (HoldInput)
    bool waiting_ = false;  // the wait cursor is shown
    bool discoveryPosted_ = false;
};

}  // namespace ictag
