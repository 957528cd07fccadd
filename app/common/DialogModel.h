// The main dialog's behaviour, written once for both windows. The model
// dispatches the window's events, is the core's Operator, runs the command
// flow (busy, input held back, a close asked for meanwhile, what the status
// line says before each box) and shows the reader and the byte budget. Its
// parts: the production run (RunPresenter: listener, counter and card book,
// stops, day log), the records flow (RecordsFlow) and the form's memory
// (FormMemory). The window in front of it is a DialogView; the core behind
// it a DiroraCore. Plain C++: the Qt shell (app/qt) and the Win32 shell
// (app/win32) only build their widgets from the resource table, forward
// their events here and carry out the view's calls.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/common/CommandRun.h"
#include "app/common/DialogResources.h"
#include "app/common/DialogView.h"
#include "app/common/FormMemory.h"
#include "app/common/RecordsFlow.h"
#include "app/common/RunPresenter.h"
#include "app/common/SettingsStore.h"
#include "platform/Operator.h"
#include "reader/LineTrace.h"
#include "rero/CardLog.h"
#include "rero/CardStack.h"
#include "rero/DiroraCore.h"
#include "rero/Records.h"
#include "tag/TagDecode.h"

namespace ictag {

class DialogModel final : public Operator, private RunHost {
public:
    // The program's dialog: the machine's serial port, its COM list looked
    // up afresh at every scan round (a reader plugged in before Retry is
    // found), the trace that $ICTAG_TRACE asks for, and a clock that pumps
    // the view while it waits.
    DialogModel(DialogView& view, SettingsStore& store);
    // On a line and COM list of the caller's (tests); `clock` nullptr: one
    // that pumps the view.
    DialogModel(DialogView& view, SettingsStore& store, SerialLine& line, std::vector<std::string> ports,
                Clock* clock = nullptr);
    ~DialogModel() override;
    DialogModel(const DialogModel&) = delete;
    DialogModel& operator=(const DialogModel&) = delete;

    // ---- What the window tells the model ----
    // Its controls and menu exist (the combo boxes hold their items): the
    // start form, the File menu's switches as remembered, the budget.
    void OnInitDialog();
    // Discovery, posted by the window to itself once it is shown. When the
    // operator gives it up the dialog ends and ExitStatus() is 1.
    void OnConnectMessage();
    // A push button or a menu item: IDC_WRITE, IDC_CHECK_UID, ID_FAST_LINK, ...
    void OnCommand(int id);
    // IDOK, IDCANCEL (Escape, the close box): the dialog ends with `result`
    // now, or once the running command has ended.
    void OnClose(int result);
    // The operator typed into a combo box's edit (true) or picked one of its
    // items (false): a typed text is no selection until an item is picked.
    void SetComboTyped(int id, bool typed) { form_.SetComboTyped(id, typed); }
    // A text, a selection or a checkbox of the form changed.
    void OnFormChanged();
    // The window is going away: the port is given back.
    void OnDestroy();

    // Every message box goes through `handler` when one is set (tests), a
    // question as Buttons::OkCancel; otherwise the view shows it.
    using MessageHandler = std::function<Answer(const std::string& text, Buttons buttons)>;
    void SetMessageHandler(MessageHandler handler) { messageHandler_ = std::move(handler); }
    // The time of day that ends a write's outcome, "HH:MM:SS" (the local
    // time unless a test sets it).
    void SetTimeOfDay(std::function<std::string()> timeOfDay) { run_.SetTimeOfDay(std::move(timeOfDay)); }
    // The folder of the day logs ("YYYY-MM-DD.csv"); unset: ictag-dirora/log
    // in the user's data folder.
    void SetLogFolder(std::string folder) { run_.SetLogFolder(std::move(folder)); }
    std::string LogFolder() const { return run_.LogFolder(); }
    // A continuous run is going on.
    bool Running() const { return run_.Running(); }

    // A core command (discovery, write, dump, ID display) is running.
    bool Busy() const { return command_.Busy(); }
    // The process's exit status once the dialog has ended: 1 when the
    // operator gave up the reader scan at start, else 0.
    int ExitStatus() const { return exitStatus_; }
    DiroraCore& Core() { return core_; }
    const BudgetView& Budget() const { return budget_; }

    // ---- Operator, for the core ----
    Answer MessageBox(const std::string& text, Buttons buttons) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    std::string GetControlText(int id) override;
    void SetControlText(int id, const std::string& text) override;
    int GetComboIndex(int id) override;
    int GetCheckState(int id) override;
    void EnableControl(int id, bool enable) override;
    void ReportProgress(ProgressKind kind, int done, int total) override;
    // Asks whether to go on with a reader of another customer ID
    // (ReaderChangedQuestion); キャンセル, the default, keeps the reader lost.
    bool ContinueWithOtherReader(const std::string& before, const std::string& after) override;
    // The link's notes go where the window's other notes go (Warn); what
    // they change, a card checked, shows in the status line (確認済み).
    void Notice(const std::string& text) override;

private:
    DialogModel(DialogView& view, SettingsStore& store, std::unique_ptr<SerialLine> ownLine, SerialLine* line,
                PortSource ports, Clock* clock);

    // Runs one core command: the command buttons are disabled and the
    // window's input held back while it runs, the status line shows its
    // progress, and a close asked for meanwhile follows its end.
    // `stopButton`: a push button that stays enabled and takes its clicks
    // meanwhile (a run's 停止); 0: none.
    template <typename F>
    auto RunCommand(DialogCommand kind, F&& command, int stopButton = 0);
    void FinishCommand();
    void SetCommandButtonsEnabled(bool enabled);
    // The status line says what the box about to open is about.
    void ShowStateBeforeMessage(const std::string& text, Buttons buttons);
    // A form the builder would refuse is refused before a card is asked
    // for, with the builder's message: false then.
    bool FormFitsBudget();
    // The box, after the status line has said what it is about.
    Answer ShowBox(const std::string& text, Buttons buttons) override;

    void OnConnectReader();
    void OnWrite();
    void OnCheckUid();
    void OnReadTag();
    void OnSendMail();
    void OnShowCardContent();
    void OnVerifyAfterWrite();
    void OnFastLink();
    void OnContinuousWrite();
    void OnWriteRecords();
    void OnOpenLog();
    // 書き込み outside a run: one card, asking first when it was written
    // well since start.
    void WriteOneCard();
    // A continuous run: every card laid, or one per row of `records`, until
    // the operator stops it (停止, Escape) or every row has its card.
    void RunCards(const Records* records);
    // With a list: the run over its rows as its journal and the operator
    // have it (where to begin, the cards that hold its rows).
    struct ListRun {
        ListId list;
        std::vector<std::string> keys;
        CardsOfJournal cards;
        CardLog journal;
        int firstRow = 1;
        bool resume = false;
    };
    void RunCards(const Records* records, ListRun* list);
    // The journal of the list opened, and asked where to begin when it
    // holds rows; false when the run is not to be (cancelled, or no journal).
    bool PrepareListRun(const Records& records, const std::string& path, ListRun& list);
    // The column that tells the rows of the list `listName` apart: the one
    // column that fills no form field; of several, the one the operator
    // chose for this list before, else asked now and remembered. -1: none;
    // -2: the operator cancelled.
    int KeyColumnOf(const Records& records, const std::string& listName);
    void OnCardHistory();
    // The card on the reader read whole, as a maintenance read; false when
    // it is not (the reader said why), or a command runs.
    bool ReadCardOnReader(std::uint8_t (&memory)[kTagImageSize], ReroId& reroId);
    // The last written form or the one typed when the program ended back
    // into the controls.
    void OnLoadForm(const char* group);
    void OnResetForm();
    bool Ask(const std::string& question);

    // ---- RunHost, for the run presenter ----
    void RefreshReader(bool onlyIfChanged) override {
        if (onlyIfChanged) {
            ShowReaderIfChanged();
        } else {
            ShowReader();
        }
    }
    void FormWritten() override { form_.RememberWritten(); }
    void ShowRecordRow(const Records& records, int row) override { records_.ShowRow(records, row); }
    bool AskOperator(const std::string& question) override { return Ask(question); }

    // The reader as the core knows it now: found, found elsewhere, or lost
    // (then no customer ID is shown either).
    void ShowReader();
    // No reader: while discovery's prompt is open, or after it was given up.
    void ShowNoReader();
    // ShowReader, when the reader has gone since it was last shown, or come back.
    void ShowReaderIfChanged() {
        if (ReaderGone() != lostShown_) ShowReader();
    }
    // The reader is gone: lost to the core, or its line hung up just now.
    bool ReaderGone() const { return core_.ReaderLost() || line_.HungUp(); }
    // "高速", "確認": the switches that the status line names after the reader.
    std::string LinkMode() const { return LinkModeText(core_.GetLinkTiming().fast, core_.VerifyAfterWrite()); }
    void UpdateBudget();
    // With $ICTAG_FOUND_FILE set, once discovery at start has found the
    // reader: the customer ID shown, for the scripts that take pictures.
    void WriteFoundFile();

    DialogView& view_;
    SettingsStore& store_;
    std::unique_ptr<SerialLine> ownLine_;
    SerialLine& line_;
    std::unique_ptr<Clock> ownClock_;
    Clock& clock_;
    DiroraCore core_;
    TraceFile trace_;
    MessageHandler messageHandler_;
    std::string runId_;  // names the program's writes in the log
    int runs_ = 0;       // the runs over many cards since start

    RunPresenter run_{view_, *this};
    RecordsFlow records_;
    FormMemory form_;

    CommandRun command_;
    std::array<bool, std::size(kCommandButtons)> enabledBeforeCommand_{};
    BudgetView budget_;
    bool initialised_ = false;  // OnInitDialog has run: the budget is shown
    bool lostShown_ = false;    // the reader shown is none, the core's reader lost
    int waitDepth_ = 0;
    int exitStatus_ = 0;
};

}  // namespace ictag
