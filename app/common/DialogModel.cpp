/*
 * Turns the window's commands into runs of the core and the core's calls back into view calls. A
 * command enters at OnCommand, passes through RunCommand, which holds input and disables the
 * buttons, and meanwhile the core calls the Operator methods here for boxes, texts and progress.
 * The outcome is shown after RunCommand has returned, because its clean-up hides the progress.
 * command_ tells whether a command runs and run_ whether a continuous run does; most handlers that
 * start a command test Busy() first, and OnWrite and OnClose test the run before that.
 */
#include "app/common/DialogModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <set>

#include "app/common/FoundFile.h"
#include "app/common/PortFactory.h"
#include "app/common/PumpingClock.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "platform/ControlIds.h"
#include "platform/Environment.h"
#include "platform/ProcessId.h"
#include "platform/StopSignals.h"
#include "reader/PortList.h"
#include "rero/DiroraState.h"
#include "rero/Journal.h"
#include "rero/ReroIdentification.h"
#include "rero/Sha256.h"
#include "tag/Cp932.h"
#include "tag/TagDecode.h"

namespace ictag {

// The return type is deduced from the body, so this template has to stand above its first use. The
// result of command() is ready before Finish is destroyed, and FinishCommand therefore also runs
// when the command throws. Callers find the buttons restored and the progress hidden when they go
// on.
template <typename F>
auto DialogModel::RunCommand(DialogCommand kind, F&& command, int stopButton) {
    struct Finish {
        DialogModel* model;
        ~Finish() { model->FinishCommand(); }
    };
    command_.Begin(kind);
    view_.HoldInput(stopButton);
    SetCommandButtonsEnabled(false);
    // Must follow SetCommandButtonsEnabled(false), which disables this button with the others.
    // With 0 no button stays usable during the command.
    if (stopButton != 0) view_.EnableControl(stopButton, true);
    Finish finish{this};
    return command();
}

// The body runs after the private constructor has finished, so the view, clock and core can be
// used here. A trace that can't be opened is only a warning; the program starts without it.
DialogModel::DialogModel(DialogView& view, SettingsStore& store)
    : DialogModel(view, store, MakeReaderPort(), nullptr, PortSource(MachinePorts), nullptr) {
    core_.SetPortsNamed(!EnvironmentValue(kPortsEnvironment).empty());
    std::string error;
    if (!trace_.Open(EnvironmentValue(kTraceEnvironment).c_str(), clock_, error,
                     [this](const std::string& warning) { view_.Warn(warning); }))
        view_.Warn(error);
    core_.SetTrace(trace_.Trace());
}

DialogModel::DialogModel(DialogView& view, SettingsStore& store, SerialLine& line, std::vector<std::string> ports,
                         Clock* clock)
    : DialogModel(view, store, nullptr, &line, PortSource([ports = std::move(ports)] { return ports; }), clock) {}

// Either `ownLine` or `line` must be given, since line_ is bound to one of them. Members are
// initialised in the order of their declaration: ownLine_ must be declared before line_, and
// ownClock_ before clock_, or the references would be bound through pointers not yet set. A null
// `clock` makes a PumpingClock on the view.
DialogModel::DialogModel(DialogView& view, SettingsStore& store, std::unique_ptr<SerialLine> ownLine, SerialLine* line,
                         PortSource ports, Clock* clock)
    : view_(view),
      store_(store),
      ownLine_(std::move(ownLine)),
      line_(line ? *line : *ownLine_),
      ownClock_(clock ? nullptr : std::make_unique<PumpingClock>(view)),
      clock_(clock ? *clock : *ownClock_),
      core_(*this, line_, clock_, std::move(ports)),
      runId_(MakeRunId(std::time(nullptr), CurrentProcessId())),
      records_(view, [this](const std::string& text, Buttons buttons) { return ShowBox(text, buttons); }),
      form_(view, store, *this, [this] { OnSendMail(); }) {
    // The fast link as remembered, unless the environment says otherwise.
    std::string error;
    core_.SetLinkTiming(StartLinkTiming(store_, error));
    if (!error.empty()) view_.Warn(error);
}

// The port is closed while the trace is still attached; then the core lets go of the trace before
// the members are destroyed.
DialogModel::~DialogModel() {
    core_.ClosePort();
    core_.SetTrace(nullptr);
}

// ---- What the window tells the model ----

void DialogModel::OnInitDialog() {
    form_.ShowStartValues();
    core_.ResetForm();
    // Off until the user has turned it on once.
    const bool verify = store_.YesNo(kVerifySettingGroup, kVerifySettingKey);
    core_.SetVerifyAfterWrite(verify);
    view_.CheckMenuItem(ID_VERIFY_AFTER_WRITE, verify);
    view_.CheckMenuItem(ID_FAST_LINK, core_.GetLinkTiming().fast);
    view_.CheckMenuItem(ID_CONTINUOUS_WRITE, store_.YesNo(kContinuousGroup, kContinuousName));
    // Greyed until a write has left a form to load.
    view_.EnableMenuItem(ID_LOAD_LAST_FORM, HasLastForm(store_));
    view_.EnableMenuItem(ID_LOAD_DRAFT_FORM, form_.HasDraft());
    // Until here UpdateBudget returns at once, so changes reported while the start values are
    // filled in compute nothing; the call below then does it once for the complete form.
    initialised_ = true;
    UpdateBudget();
}

void DialogModel::OnConnectMessage() {
    if (command_.Busy()) return;
    view_.PaintNow();
    view_.SetStatusText("");
    if (!RunCommand(DialogCommand::Scan, [this] { return core_.ConnectReader(); })) {
        // The operator gave up: the program ends with status 1.
        exitStatus_ = 1;
        core_.ClosePort();
        view_.EndDialog(IDCANCEL);
        return;
    }
    ShowReader();
    view_.SetStatusText("");
    WriteFoundFile();
}

// There is no common Busy() test here: the write button has to get through during a continuous
// run, where it means stop. Handlers that must not run beside a command test it themselves.
void DialogModel::OnCommand(int id) {
    switch (id) {
        case IDOK:
        case IDCANCEL:
            OnClose(id);
            break;
        case IDC_WRITE:
            OnWrite();
            break;
        case IDC_SEND_MAIL:
            OnSendMail();
            break;
        case IDC_READ_TAG:
            OnReadTag();
            break;
        case IDC_CHECK_UID:
            OnCheckUid();
            break;
        case ID_APP_VERSION:
            view_.ShowAbout();
            break;
        case ID_CONNECT_READER:
            OnConnectReader();
            break;
        case ID_LOAD_LAST_FORM:
            OnLoadForm(kLastFormGroup);
            break;
        case ID_LOAD_DRAFT_FORM:
            OnLoadForm(kDraftFormGroup);
            break;
        case ID_RESET_FORM:
            OnResetForm();
            break;
        case ID_VERIFY_AFTER_WRITE:
            OnVerifyAfterWrite();
            break;
        case ID_SHOW_CARD_CONTENT:
            OnShowCardContent();
            break;
        case ID_FAST_LINK:
            OnFastLink();
            break;
        case ID_CONTINUOUS_WRITE:
            OnContinuousWrite();
            break;
        case ID_WRITE_RECORDS:
            OnWriteRecords();
            break;
        case ID_CARD_HISTORY:
            OnCardHistory();
            break;
        case ID_OPEN_LOG:
            OnOpenLog();
            break;
        default:
            break;  // ID_HELP stays greyed and has nothing behind it
    }
}

// During a run Escape and the close box stop it, as 停止 does; the dialog
// stays, with the run's outcome, until it is closed again.
void DialogModel::OnClose(int result) {
    if (run_.Running()) {
        OnWrite();
        return;
    }
    // While a command runs AskClose only notes the wish and returns false; FinishCommand posts the
    // close later, and this method is entered again then. The draft is thus saved only when the
    // dialog really ends.
    if (!command_.AskClose()) return;
    form_.SaveDraft();
    core_.ClosePort();
    view_.EndDialog(result);
}

void DialogModel::OnFormChanged() { UpdateBudget(); }

void DialogModel::OnDestroy() { core_.ClosePort(); }

// ---- Operator ----

Answer DialogModel::MessageBox(const std::string& text, Buttons buttons) {
    // RunCards turns KeepsAnswers on for a records list. OK/Cancel questions then go to records_
    // with ShowBox as a callback, so it can answer without opening a box. Boxes with other buttons
    // are shown each time.
    if (records_.KeepsAnswers() && buttons == Buttons::OkCancel) {
        return records_.Answered(text, [&] { return ShowBox(text, buttons); });
    }
    return ShowBox(text, buttons);
}

// All boxes of MessageBox and records_ end here. The status line is set first, because the call
// below does not return before the box is answered.
Answer DialogModel::ShowBox(const std::string& text, Buttons buttons) {
    ShowStateBeforeMessage(text, buttons);
    if (messageHandler_) return messageHandler_(text, buttons);
    return view_.ShowMessageBox(text, buttons);
}

// Calls may nest: only the outermost pair switches the cursor, and an End without a Begin is
// ignored instead of driving the depth below zero.
void DialogModel::BeginWaitCursor() {
    if (waitDepth_++ == 0) view_.SetWaitCursor(true);
    view_.PumpEvents(0);
}

void DialogModel::EndWaitCursor() {
    if (waitDepth_ == 0) return;
    if (--waitDepth_ == 0) view_.SetWaitCursor(false);
    view_.PumpEvents(0);
}

std::string DialogModel::GetControlText(int id) { return view_.ControlText(id); }

void DialogModel::SetControlText(int id, const std::string& text) { view_.SetControlText(id, text); }

int DialogModel::GetComboIndex(int id) {
    // Typed text counts as no selection, so the core gets -1 even if the view still reports a row.
    if (form_.ComboTyped(id)) return -1;
    return view_.ComboSelection(id);
}

int DialogModel::GetCheckState(int id) { return view_.Checked(id) ? 1 : 0; }

void DialogModel::EnableControl(int id, bool enable) { view_.EnableControl(id, enable); }

// NoteStopProgress gets the core's raw numbers, the view and command_ the clamped ones. `total` is
// raised to 0 before `done` is clamped, since std::clamp needs a lower bound not above the upper
// one: done 3 of total -1 becomes 0 of 0.
void DialogModel::ReportProgress(ProgressKind kind, int done, int total) {
    NoteStopProgress(kind, done, total);
    total = std::max(total, 0);
    done = std::clamp(done, 0, total);
    view_.ShowProgress(run_.ProgressLabel(kind), done, total);
    command_.NoteProgress(kind, done);
    ShowReaderIfChanged();  // the line hung up: said at once
    // Paint; what the operator clicks or types meanwhile is dropped.
    view_.PumpEvents(0);
}

void DialogModel::Notice(const std::string& text) { view_.Warn(text); }

// Asked through Ask and not MessageBox, so an answer kept for a list run can't decide it. Ask
// leaves the status line alone, which is why the state is shown separately first.
bool DialogModel::ContinueWithOtherReader(const std::string& before, const std::string& after) {
    const std::string question = ReaderChangedQuestion(before, after);
    ShowStateBeforeMessage(question, Buttons::OkCancel);
    return Ask(question);
}

// ---- Commands ----

void DialogModel::FinishCommand() {
    SetCommandButtonsEnabled(true);
    // Input that arrived since the last pump is dropped too, not replayed;
    // an Escape among it still asks for the close.
    view_.ReleaseInput();
    // End comes after ReleaseInput: an Escape handled there still meets a busy command and is
    // noted as a pending close, which End then reports.
    const bool close = command_.End();
    NoteStopIdle();
    view_.HideProgress();
    // Posted, not carried out here: this runs inside RunCommand's clean-up, and the caller still
    // has its outcome to show.
    if (close) view_.PostClose();
}

// Disabled while a command runs; each gets back the state it had.
void DialogModel::SetCommandButtonsEnabled(bool enabled) {
    for (std::size_t i = 0; i < std::size(kCommandButtons); ++i) {
        const int id = kCommandButtons[i];
        // The states are recorded on disabling, so each disabling needs its enabling before the
        // next; a second one in a row would record every button as disabled. A button that was
        // grey before the command stays grey after it.
        if (!enabled) enabledBeforeCommand_[i] = view_.ControlEnabled(id);
        view_.EnableControl(id, enabled && enabledBeforeCommand_[i]);
    }
}

void DialogModel::ShowStateBeforeMessage(const std::string& text, Buttons buttons) {
    if (!command_.Busy()) return;
    // Discovery's prompt is known by its Retry/Cancel buttons and by a text that begins with
    // kNoReaderMessage; what follows that beginning may vary.
    const bool readerPrompt = buttons == Buttons::RetryCancel && text.rfind(kNoReaderMessage, 0) == 0;
    if (readerPrompt) {
        ShowNoReader();
    } else {
        ShowReaderIfChanged();
    }
    view_.HideProgress();
    view_.SetStatusText(command_.StateBeforeMessage(buttons, readerPrompt));
    view_.PaintNow();
}

// Discovery on request: as at start, but Cancel keeps the dialog (and the
// form) open without a reader, and the status line says that none was found;
// the next command looks for it again.
void DialogModel::OnConnectReader() {
    if (command_.Busy()) return;
    view_.SetStatusText("");
    const bool found = RunCommand(DialogCommand::Scan, [this] { return core_.ConnectReader(); });
    ShowReader();
    // When no reader was found, the text that ShowStateBeforeMessage set for the prompt is left
    // standing.
    if (found) view_.SetStatusText("");
}

void DialogModel::OnWrite() {
    // Must come before the Busy() test, which is also true during a run and would swallow the
    // stop.
    if (run_.Running()) {  // 停止: the first stops after this card, the second at once
        run_.AskStop();
        return;
    }
    if (command_.Busy()) return;
    if (form_.TextsAreSamples() && !Ask(kSampleFormQuestion)) {
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, run_.TimeOfDay()));
        return;
    }
    if (store_.YesNo(kContinuousGroup, kContinuousName)) {
        // In a continuous run the form is checked once, before the command starts; WriteOneCard
        // does the same check inside its command.
        if (!FormFitsBudget()) {
            view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, run_.TimeOfDay()));
            return;
        }
        RunCards(nullptr);
        return;
    }
    WriteOneCard();
}

// Computes the budget afresh, so the decision rests on the present form. On failure the budget's
// tip is shown as the reason and nothing may be written.
bool DialogModel::FormFitsBudget() {
    UpdateBudget();
    if (!budget_.fails) return true;
    MessageBox(budget_.tip, Buttons::Ok);
    return false;
}

void DialogModel::WriteOneCard() {
    // Opened before the first block, so that no card is written without its line.
    CardLog log;
    if (!run_.OpenDayLog(log)) return;
    const WriteOutcome outcome = RunCommand(DialogCommand::Write, [this] {
        if (!FormFitsBudget()) {
            WriteOutcome refused;
            refused.result = WriteOutcome::Result::Refused;
            return refused;
        }
        // The core calls this with the ID of the card it found and goes on only on true. The
        // question is asked only for a card the book holds as Written; for others the right side
        // is not evaluated.
        return core_.OnBnClickedWrite([this](const ReroId& reroId) {
            return run_.Book().Of(reroId) != CardBook::State::Written || Ask(kAlreadyWrittenQuestion);
        });
    });
    view_.SetStatusText(WriteOutcomeText(outcome, run_.TimeOfDay()));
    // The large line speaks of this write's card, or of none.
    view_.SetRunOutcome(RunCardOutcome(outcome));
    if (outcome.result == WriteOutcome::Result::Written) form_.RememberWritten();
    // Only outcomes in which the write was tried reach the book, the count and the log. A refused
    // or cancelled write leaves no trace in them. The book gets true for Written alone, so a card
    // that was not verified is not noted as written.
    const bool attempted = outcome.result == WriteOutcome::Result::Written ||
                           outcome.result == WriteOutcome::Result::Failed ||
                           outcome.result == WriteOutcome::Result::NotVerified;
    if (attempted) {
        run_.Book().Note(outcome.reroId, outcome.result == WriteOutcome::Result::Written);
        run_.CountCard(outcome);
        run_.LogAttempt(log, runId_, core_.Data().reader.customerId, outcome);
    }
    ShowReader();  // the reader may have been found elsewhere, or lost
}

void DialogModel::RunCards(const Records* records) { RunCards(records, nullptr); }

// Runs card after card: `records` null writes the operator's form, otherwise the rows of the file.
// With `list` the lines go to the list's own journal and the day log is not opened. `options`
// holds pointers to locals, to *list and to the book; that works because RunCommand returns only
// when the run has ended.
void DialogModel::RunCards(const Records* records, ListRun* list) {
    CardLog log;
    if (list == nullptr && !run_.OpenDayLog(log)) return;
    StackOptions options;
    options.count = 0;
    options.records = records;
    options.verify = core_.VerifyAfterWrite();
    options.log = list != nullptr ? &list->journal : &log;
    options.book = &run_.Book();
    // Each run its own ID: a list's lines of two runs are told apart.
    options.runId = MakeRunId(std::time(nullptr), CurrentProcessId(), ++runs_);
    if (list != nullptr) {
        options.list = list->list;
        options.keys = list->keys.empty() ? nullptr : &list->keys;
        options.cards = &list->cards;
        options.firstRow = list->firstRow;
        options.resume = list->resume;
    }
    // Taken before the run, since a records run changes the form's contents; it is put back inside
    // the command once the run has ended.
    const LastForm typed = FormOf(*this);

    const StackSummary summary = RunCommand(
        DialogCommand::Write,
        [&] {
            view_.SetControlText(IDC_WRITE, kStopButtonText);
            form_.SetEnabled(false);
            // Set for a records run only, and cleared again after it, so later single writes ask
            // each question anew.
            records_.KeepAnswers(records != nullptr);
            const StackSummary ended = run_.Run(
                records, [&](StackListener& listener) { return core_.WriteCards(options, listener); });
            records_.KeepAnswers(false);
            form_.SetEnabled(true);
            view_.SetControlText(IDC_WRITE, FindControl(IDC_WRITE)->text);
            if (records) form_.Show(typed);  // the operator's own form again
            return ended;
        },
        IDC_WRITE);

    // A refusal is told after RunCommand has returned. No command is busy then, so the box does
    // not change the status line, and ShowEnd writes the run's outcome last.
    if (RefusedAtEnd(summary.end) && summary.refusal.kind != RecordRefusal::Kind::None) {
        records_.TellRefused(summary.refusal);
    }
    run_.ShowEnd(summary);
    ShowReader();
}

void DialogModel::OnContinuousWrite() {
    // The switch lives in the store alone; OnWrite reads it at each click, so a change takes
    // effect with the next write and does not touch a run under way.
    const bool on = !store_.YesNo(kContinuousGroup, kContinuousName);
    store_.SetYesNo(kContinuousGroup, kContinuousName, on);
    view_.CheckMenuItem(ID_CONTINUOUS_WRITE, on);
}

// A records file: every row checked before the reader is asked for a card,
// then a continuous run over its rows.
void DialogModel::OnWriteRecords() {
    if (command_.Busy()) return;
    // The folder is kept without its last slash, except at a root: "/home/a/list.csv" gives
    // "/home/a", but "/list.csv" gives "/" and "C:\list.csv" gives "C:\". A path without a slash
    // leaves the remembered folder as it was.
    const std::string path = view_.ChooseRecordsFile(store_.Text(kRecordsGroup, kLastListFolderName));
    if (path.empty()) return;
    // The chooser opens next time where this list lies ('\\' on Windows, '/' on both).
    if (const std::size_t slash = path.find_last_of("/\\"); slash != std::string::npos)
        store_.SetText(kRecordsGroup, kLastListFolderName,
                       path.substr(0, slash == 0 || path[slash - 1] == ':' ? slash + 1 : slash));
    Records records;
    if (!records_.Load(path, *this, records)) {
        // Nothing of the run before stays on screen as if it were this one's.
        view_.SetRunOutcome({});
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, run_.TimeOfDay()));
        return;
    }
    ListRun list;
    if (PrepareListRun(records, path, list)) RunCards(&records, &list);
}

// Fills `list`, which must come in fresh, and returns false when the operator cancels or the
// journal can't be opened. Rows count from 1, while keys[0] belongs to row 1; keys stays empty
// when no column can serve as key.
bool DialogModel::PrepareListRun(const Records& records, const std::string& path, ListRun& list) {
    list.list = ListIdOf(path, records.sha256);
    const int key = KeyColumnOf(records, list.list.name);
    if (key == -2) return false;
    if (key >= 0)
        for (int row = 1; row <= records.Count(); ++row) list.keys.push_back(records.Cell(row, key));
    if (!run_.OpenListJournal(list.list, list.journal, list.cards)) return false;
    int held = 0;
    for (int row : list.cards.RowsHeld(list.list.sha256)) held += row >= 1 && row <= records.Count();
    if (held == 0) return true;
    // With all rows held there is no free row to offer: the search below would end at Count() + 1.
    // OK here leaves `list` at its defaults.
    if (held >= records.Count()) return Ask(AllRowsWrittenQuestion(records.Count()));
    int next = 1;
    const std::set<int> rows = list.cards.RowsHeld(list.list.sha256);
    while (rows.count(next) != 0) ++next;
    // Of 5 rows with 1, 2 and 4 on cards, next is 3 and held is 3. Answering 3 sets resume with
    // firstRow 1; answering 4 starts at row 4 without resume; answering 9 is clamped to 5.
    const ResumeAnswer answer = view_.AskResume(ResumeQuestionText(next, held, records.Count()), next, records.Count());
    switch (answer.choice) {
        case ResumeAnswer::Choice::Continue:
            // From the row offered: after the rows on cards; from another:
            // from there, in order.
            list.resume = answer.row == next;
            list.firstRow = answer.row == next ? 1 : std::clamp(answer.row, 1, records.Count());
            return true;
        case ResumeAnswer::Choice::FromStart:
            return true;
        case ResumeAnswer::Choice::Cancel:
            break;
    }
    return false;
}

// Returns the index of the column that identifies a row, -1 when every column fills a form field,
// or -2 when the operator cancels the choice. A single free column is taken without asking.
int DialogModel::KeyColumnOf(const Records& records, const std::string& listName) {
    std::vector<int> data;  // the columns that fill no form field
    for (std::size_t c = 0; c < records.columns.size(); ++c)
        if (records.columns[c].field == nullptr) data.push_back(static_cast<int>(c));
    if (data.size() < 2) return data.empty() ? -1 : data[0];
    // The setting's name is made from a hash of the list's name, not of its contents, so an edited
    // list under the same name finds the earlier choice. Sixteen hex digits also keep the setting
    // name short and free of the list name's characters.
    const std::string digits = Sha256Hex(
        Sha256Of(reinterpret_cast<const std::uint8_t*>(listName.data()), listName.size()));
    const std::string name = kKeyColumnPrefix + digits.substr(0, 16);
    if (store_.Has(kRecordsGroup, name)) {
        // A column of that name still in the list: asked before.
        const std::string kept = store_.Text(kRecordsGroup, name);
        for (int c : data)
            if (records.columns[c].name == kept) return c;
    }
    std::vector<std::string> choices;
    for (int c : data)
        choices.push_back(records.columns[c].name.empty() ? "列 " + std::to_string(c + 1) : records.columns[c].name);
    const int chosen = view_.AskChoice(kKeyColumnCaption, kKeyColumnQuestion, choices);
    if (chosen < 0 || chosen >= static_cast<int>(data.size())) return -2;
    store_.SetText(kRecordsGroup, name, records.columns[data[chosen]].name);
    // `chosen` counts within the columns offered, not within all of them: with data {1, 3}, choice
    // 1 means column 3.
    return data[chosen];
}

// The journals' lines about the card on the reader, and whether it still
// holds the image last written to it.
void DialogModel::OnCardHistory() {
    std::uint8_t memory[kTagImageSize];
    ReroId reroId{};
    if (!ReadCardOnReader(memory, reroId)) return;
    const std::string card = FormatReroId(reroId);
    std::vector<JournalLine> lines, found;
    std::string error;
    ReadJournals(LogFilesIn(LogFolder()), lines, error);
    for (JournalLine& line : lines)
        if (line.card == card) found.push_back(std::move(line));
    // "2026-12-22 10:42:05" of the ISO time.
    const auto when = [](const std::string& iso, std::size_t length) {
        std::string t = iso.substr(0, length);
        if (t.size() > 10 && t[10] == 'T') t[10] = ' ';
        return t;
    };
    std::vector<std::string> shown;
    for (const JournalLine& l : found) {
        shown.push_back(when(l.time, 19) + "  " + (l.listName.empty() ? "-" : l.listName) + "  " +
                        (l.row > 0 ? "行 " + std::to_string(l.row) : "-") + "  " + (l.key.empty() ? "-" : l.key) +
                        "  " + l.result + (l.block.empty() ? "" : " " + l.block) +
                        (l.verify.empty() ? "" : "  確認 " + l.verify));
    }
    // Three states: -1 when the journals have no line for this card, 1 when the last line says
    // "written" and its hash equals that of the memory just read, else 0. A last write that failed
    // therefore gives 0 whatever the card holds. The last line found counts as the latest, which
    // relies on the order in which ReadJournals returns them.
    int holds = -1;
    std::string last;
    if (!found.empty()) {
        const JournalLine& l = found.back();
        holds = l.result == "written" && Sha256Hex(Sha256Of(memory, kTagImageSize)) == l.sha256;
        last = (l.row > 0 ? l.listName + " の行 " + std::to_string(l.row) : std::string("フォーム")) + "、" +
               when(l.time, 16);
    }
    view_.ShowCardHistory(CardHistoryText(card, shown, holds, last));
}

void DialogModel::OnOpenLog() {
    const std::string folder = LogFolder();
    // Starts as the folder, so that a failure to open it still names it in the box; MakeFolders
    // gets the same string for its own error.
    std::string error = folder;
    if (folder.empty() || !MakeFolders(folder, error) || !view_.OpenFolder(folder)) {
        ShowBox(LogFolderNotOpenedText(error), Buttons::Ok);
    }
}

void DialogModel::OnCheckUid() {
    if (command_.Busy()) return;
    RunCommand(DialogCommand::Read, [this] { core_.OnBnClickedCheckUid(); });
    ShowReader();
}

void DialogModel::OnReadTag() {
    if (command_.Busy()) return;
    RunCommand(DialogCommand::Read, [this] { core_.OnBnClickedReadTag(); });
    view_.SetStatusText("");
    ShowReader();
}

void DialogModel::OnSendMail() {
    core_.OnBnClickedSendMail();
    UpdateBudget();
}

// False means either that a command was running or that the read failed; `memory` and `reroId`
// must not be used then.
bool DialogModel::ReadCardOnReader(std::uint8_t (&memory)[kTagImageSize], ReroId& reroId) {
    if (command_.Busy()) return false;
    const bool read = RunCommand(DialogCommand::Read,
                                 [this, &memory, &reroId] { return core_.ReadCardMemory(memory, &reroId); });
    view_.SetStatusText("");
    ShowReader();
    return read;
}

void DialogModel::OnShowCardContent() {
    std::uint8_t memory[kTagImageSize];
    ReroId reroId{};
    if (!ReadCardOnReader(memory, reroId)) return;
    // Any memory that was read is shown, but it is decoded into the form only if it holds a tag
    // image and the view's dialog returned true.
    const bool holds = HoldsTagImage(memory);
    if (!view_.ShowCardContent(CardContentText(reroId, memory), holds) || !holds) return;
    DecodedTag tag;
    DecodeTagImage(memory, tag);
    form_.ShowDecoded(tag);
}

void DialogModel::OnVerifyAfterWrite() {
    const bool verify = !core_.VerifyAfterWrite();
    core_.SetVerifyAfterWrite(verify);
    view_.CheckMenuItem(ID_VERIFY_AFTER_WRITE, verify);
    store_.SetYesNo(kVerifySettingGroup, kVerifySettingKey, verify);
    ShowReader();  // the status line names the switch
}

void DialogModel::OnFastLink() {
    // Changes a copy of the core's present timing, so that its other values are kept when it is
    // set again.
    LinkTiming timing = core_.GetLinkTiming();
    timing.fast = !timing.fast;
    core_.SetLinkTiming(timing);
    view_.CheckMenuItem(ID_FAST_LINK, timing.fast);
    store_.SetYesNo(kFastLinkGroup, kFastLinkName, timing.fast);
    ShowReader();
}

// ---- The remembered form ----

void DialogModel::OnLoadForm(const char* group) {
    if (command_.Busy()) return;
    form_.Load(group);
}

void DialogModel::OnResetForm() {
    if (command_.Busy()) return;
    form_.Reset([this](const std::string& question) { return Ask(question); });
}

// Opens the question directly: neither the answers kept for a list nor the status line take part.
bool DialogModel::Ask(const std::string& question) {
    if (messageHandler_) return messageHandler_(question, Buttons::OkCancel) == Answer::Ok;
    return view_.AskQuestion(question);
}

// ---- What the status line and the budget show ----

void DialogModel::ShowReader() {
    if (ReaderGone()) {
        ShowNoReader();
        return;
    }
    // Cleared here and set in ShowNoReader, so it tells whether the loss of the reader is what the
    // window shows at present.
    lostShown_ = false;
    view_.SetReaderStatus(ReaderStatusOf(core_.Reader().comNumber, core_.Reader().device, false, LinkMode()));
    UpdateBudget();  // [CI] stands for the reader's customer ID
}

// The customer ID of a reader that is gone is no reader's: it comes back
// when discovery finds one.
void DialogModel::ShowNoReader() {
    lostShown_ = true;
    view_.SetReaderStatus(ReaderStatusOf(0, "", true, LinkMode()));
    view_.SetControlText(IDC_CUSTOMER_ID, "");
    UpdateBudget();
}

void DialogModel::UpdateBudget() {
    if (!initialised_) return;
    // The result is kept as well as shown, because FormFitsBudget decides by it and takes its text
    // from it.
    budget_ = BudgetViewOf(*this, core_.Form(), core_.Data().reader.customerId);
    view_.SetBudget(budget_);
}

void DialogModel::WriteFoundFile() {
    const std::string path = EnvironmentValue(kFoundFileEnvironment);
    if (path.empty()) return;
    // The window is painted before the file is opened, so whoever waits for the file finds the
    // reader already on screen. If the variable is empty or the file can't be opened, nothing is
    // written and nothing is said.
    view_.PaintNow();
    if (std::FILE* file = OpenUtf8File(path.c_str(), "w")) {
        std::fprintf(file, "%s\n", GetControlText(IDC_CUSTOMER_ID).c_str());
        std::fclose(file);
    }
}

}  // namespace ictag
