#include "app/common/DialogModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>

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
#include "rero/ReroIdentification.h"
#include "tag/Cp932.h"
#include "tag/TagDecode.h"

namespace ictag {
namespace {

std::string LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    char text[16] = "";
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
    return text;
}

// "2026-12-25.csv": the day log of the local date.
std::string DayLogName(std::time_t when) {
    char name[32] = "";
    if (const std::tm* local = std::localtime(&when)) std::strftime(name, sizeof name, "%Y-%m-%d.csv", local);
    return name;
}

}  // namespace

// What a continuous run tells the dialog, and asks it: the operator's
// stop (the window is pumped at every question, which is where 停止 and
// Escape arrive), each card's outcome in the large line, the counter, the
// status line, and with records the row that comes next in the form.
class DialogModel::RunListener final : public StackListener {
public:
    RunListener(DialogModel& model, const Records* records) : model_(model), records_(records) {}

    StopRequest Stop() override {
        model_.view_.PumpEvents(0);
        return model_.stops_.Level();
    }
    void StopHeard(StopRequest request, bool writing) override {
        if (writing && request == StopRequest::AfterCard) model_.view_.SetStatusText(kStoppingAfterCardMessage);
    }
    void WaitingForCard(const RunSlot& slot, bool takeOffFirst) override {
        std::string text = takeOffFirst ? kTakeCardOffText : kLayCardText;
        if (records_) {
            text = RecordRowText(slot.row, records_->Count()) + ": " + text;
            ShowRow(slot.row);
        }
        model_.ShowReaderIfChanged();  // back after a hang-up
        if (model_.stops_.Level() == StopRequest::None) model_.view_.SetStatusText(text);
        if (!outcomeShown_) model_.view_.SetRunOutcome({text, RunOutcomeView::Tone::Plain});
        model_.view_.HideProgress();
    }
    // The reader's line hung up: shown as gone at once, in the large line
    // too; the no-reader prompt then asks whether to look for it again.
    void ReaderGone(const std::string& customerId) override {
        model_.ShowReader();
        model_.view_.SetRunOutcome(
            {"リーダーとの接続が切れました（カスタマーID " + customerId + "）", RunOutcomeView::Tone::Bad});
        model_.view_.Beep();
        outcomeShown_ = true;
    }
    void AlreadyWritten(const ReroId& reroId) override {
        model_.view_.SetRunOutcome(
            {std::string(kAlreadyWrittenMessage) + " " + FormatReroId(reroId), RunOutcomeView::Tone::Plain});
        outcomeShown_ = true;
    }
    void CardStarted(const RunSlot&, const ReroId& reroId, bool) override {
        model_.view_.SetRunOutcome({"書き込み中 " + FormatReroId(reroId), RunOutcomeView::Tone::Plain});
    }
    void CardDone(const RunSlot&, const WriteOutcome& outcome, bool) override {
        model_.view_.HideProgress();
        const RunOutcomeView shown = RunCardOutcome(outcome);
        model_.view_.SetRunOutcome(shown);
        outcomeShown_ = true;
        if (shown.tone == RunOutcomeView::Tone::Bad) model_.view_.Beep();
        model_.CountCard(outcome);
        model_.view_.SetStatusText(WriteOutcomeText(outcome, model_.timeOfDay_()));
        if (outcome.result == WriteOutcome::Result::Written && !records_) {
            SaveLastForm(model_, model_.store_);
            model_.view_.EnableMenuItem(ID_LOAD_LAST_FORM, true);
        }
    }

private:
    // The row's texts into the (read-only) form, over the operator's own.
    void ShowRow(int row) {
        if (row < 1 || row > records_->Count()) return;
        const std::vector<std::string>& values = records_->rows[static_cast<std::size_t>(row - 1)];
        for (std::size_t c = 0; c < records_->columns.size() && c < values.size(); ++c) {
            const FormField* field = records_->columns[c].field;
            if (field != nullptr && field->kind == FieldKind::Text)
                model_.view_.SetControlText(field->control, values[c]);
        }
    }

    DialogModel& model_;
    const Records* records_;
    bool outcomeShown_ = false;
};

template <typename F>
auto DialogModel::RunCommand(DialogCommand kind, F&& command, int stopButton) {
    struct Finish {
        DialogModel* model;
        ~Finish() { model->FinishCommand(); }
    };
    run_.Begin(kind);
    view_.HoldInput(stopButton);
    SetCommandButtonsEnabled(false);
    if (stopButton != 0) view_.EnableControl(stopButton, true);
    Finish finish{this};
    return command();
}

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

DialogModel::DialogModel(DialogView& view, SettingsStore& store, std::unique_ptr<SerialLine> ownLine, SerialLine* line,
                         PortSource ports, Clock* clock)
    : view_(view),
      store_(store),
      ownLine_(std::move(ownLine)),
      line_(line ? *line : *ownLine_),
      ownClock_(clock ? nullptr : std::make_unique<PumpingClock>(view)),
      clock_(clock ? *clock : *ownClock_),
      core_(*this, line_, clock_, std::move(ports)),
      timeOfDay_(LocalTimeOfDay),
      runId_(MakeRunId(std::time(nullptr), CurrentProcessId())) {
    // The fast link as remembered, unless the environment says otherwise.
    std::string error;
    core_.SetLinkTiming(StartLinkTiming(store_, error));
    if (!error.empty()) view_.Warn(error);
}

DialogModel::~DialogModel() {
    core_.ClosePort();
    core_.SetTrace(nullptr);
}

// ---- What the window tells the model ----

void DialogModel::OnInitDialog() {
    for (const StartText& s : StartTexts()) view_.SetControlText(s.id, s.text);
    for (const ComboStart& c : ComboStarts()) SetComboState(c.id, c.selected, "");
    core_.ResetForm();
    // Off until the user has turned it on once.
    const bool verify = store_.YesNo(kVerifySettingGroup, kVerifySettingKey);
    core_.SetVerifyAfterWrite(verify);
    view_.CheckMenuItem(ID_VERIFY_AFTER_WRITE, verify);
    view_.CheckMenuItem(ID_FAST_LINK, core_.GetLinkTiming().fast);
    view_.CheckMenuItem(ID_CONTINUOUS_WRITE, store_.YesNo(kContinuousGroup, kContinuousName));
    // Greyed until a write has left a form to load.
    view_.EnableMenuItem(ID_LOAD_LAST_FORM, HasLastForm(store_));
    view_.EnableMenuItem(ID_LOAD_DRAFT_FORM, HasDraft());
    initialised_ = true;
    UpdateBudget();
}

void DialogModel::OnConnectMessage() {
    if (run_.Busy()) return;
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
    if (running_) {
        OnWrite();
        return;
    }
    if (!run_.AskClose()) return;
    SaveDraft();
    core_.ClosePort();
    view_.EndDialog(result);
}

void DialogModel::SetComboTyped(int id, bool typed) { typed_[id] = typed; }

void DialogModel::OnFormChanged() { UpdateBudget(); }

void DialogModel::OnDestroy() { core_.ClosePort(); }

// ---- Operator ----

Answer DialogModel::MessageBox(const std::string& text, Buttons buttons) {
    if (rememberAnswers_ && buttons == Buttons::OkCancel) {
        if (auto kept = answers_.find(text); kept != answers_.end()) return kept->second;
        return answers_[text] = ShowBox(text, buttons);
    }
    return ShowBox(text, buttons);
}

Answer DialogModel::ShowBox(const std::string& text, Buttons buttons) {
    ShowStateBeforeMessage(text, buttons);
    if (messageHandler_) return messageHandler_(text, buttons);
    return view_.ShowMessageBox(text, buttons);
}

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
    if (typed_[id]) return -1;
    return view_.ComboSelection(id);
}

int DialogModel::GetCheckState(int id) { return view_.Checked(id) ? 1 : 0; }

void DialogModel::EnableControl(int id, bool enable) { view_.EnableControl(id, enable); }

void DialogModel::ReportProgress(ProgressKind kind, int done, int total) {
    NoteStopProgress(kind, done, total);
    total = std::max(total, 0);
    done = std::clamp(done, 0, total);
    view_.ShowProgress(ProgressText(kind), done, total);
    run_.NoteProgress(kind, done);
    ShowReaderIfChanged();  // the line hung up: said at once
    // Paint; what the operator clicks or types meanwhile is dropped.
    view_.PumpEvents(0);
}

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
    const bool close = run_.End();
    view_.HideProgress();
    if (close) view_.PostClose();
}

// Disabled while a command runs; each gets back the state it had.
void DialogModel::SetCommandButtonsEnabled(bool enabled) {
    for (std::size_t i = 0; i < std::size(kCommandButtons); ++i) {
        const int id = kCommandButtons[i];
        if (!enabled) enabledBeforeCommand_[i] = view_.ControlEnabled(id);
        view_.EnableControl(id, enabled && enabledBeforeCommand_[i]);
    }
}

void DialogModel::ShowStateBeforeMessage(const std::string& text, Buttons buttons) {
    if (!run_.Busy()) return;
    const bool readerPrompt = buttons == Buttons::RetryCancel && text.rfind(kNoReaderMessage, 0) == 0;
    if (readerPrompt) {
        ShowNoReader();
    } else {
        ShowReaderIfChanged();
    }
    view_.HideProgress();
    view_.SetStatusText(run_.StateBeforeMessage(buttons, readerPrompt));
    view_.PaintNow();
}

// Discovery on request: as at start, but Cancel keeps the dialog (and the
// form) open without a reader, and the status line says that none was found;
// the next command looks for it again.
void DialogModel::OnConnectReader() {
    if (run_.Busy()) return;
    view_.SetStatusText("");
    const bool found = RunCommand(DialogCommand::Scan, [this] { return core_.ConnectReader(); });
    ShowReader();
    if (found) view_.SetStatusText("");
}

void DialogModel::OnWrite() {
    if (running_) {  // 停止: the first stops after this card, the second at once
        stops_.Ask();
        if (stops_.Level() == StopRequest::AfterCard) view_.SetStatusText(kStoppingAfterCardMessage);
        return;
    }
    if (run_.Busy()) return;
    if (TextsAreSamples() && !Ask(kSampleFormQuestion)) {
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, timeOfDay_()));
        return;
    }
    if (store_.YesNo(kContinuousGroup, kContinuousName)) {
        if (!FormFitsBudget()) {
            view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, timeOfDay_()));
            return;
        }
        RunCards(nullptr);
        return;
    }
    WriteOneCard();
}

bool DialogModel::FormFitsBudget() {
    UpdateBudget();
    if (!budget_.fails) return true;
    MessageBox(budget_.tip, Buttons::Ok);
    return false;
}

void DialogModel::WriteOneCard() {
    const WriteOutcome outcome = RunCommand(DialogCommand::Write, [this] {
        if (!FormFitsBudget()) {
            WriteOutcome refused;
            refused.result = WriteOutcome::Result::Refused;
            return refused;
        }
        return core_.OnBnClickedWrite([this](const ReroId& reroId) {
            return book_.Of(reroId) != CardBook::State::Written || Ask(kAlreadyWrittenQuestion);
        });
    });
    view_.SetStatusText(WriteOutcomeText(outcome, timeOfDay_()));
    if (outcome.result == WriteOutcome::Result::Written) {
        SaveLastForm(*this, store_);
        view_.EnableMenuItem(ID_LOAD_LAST_FORM, true);
    }
    const bool attempted = outcome.result == WriteOutcome::Result::Written ||
                           outcome.result == WriteOutcome::Result::Failed ||
                           outcome.result == WriteOutcome::Result::NotVerified;
    if (attempted) {
        book_.Note(outcome.reroId, outcome.result == WriteOutcome::Result::Written);
        CountCard(outcome);
        CardLog log;
        if (OpenDayLog(log)) {
            CardLogEntry entry;
            entry.when = std::time(nullptr);
            entry.runId = runId_;
            entry.customerId = core_.Data().reader.customerId;
            entry.outcome = outcome;
            std::string error;
            if (log.Append(entry, error)) {
                logProblemShown_ = false;
            } else {
                TellLogProblem(error);
            }
        }
    }
    ShowReader();  // the reader may have been found elsewhere, or lost
}

void DialogModel::RunCards(const Records* records) {
    CardLog log;
    if (!OpenDayLog(log)) return;
    StackOptions options;
    options.count = 0;
    options.records = records;
    options.verify = core_.VerifyAfterWrite();
    options.log = &log;
    options.book = &book_;
    options.runId = runId_;
    const LastForm typed = FormOf(*this);

    const StackSummary summary = RunCommand(
        DialogCommand::Write,
        [&] {
            stops_.Clear();
            running_ = true;
            view_.SetControlText(IDC_WRITE, kStopButtonText);
            SetFormEnabled(false);
            view_.SetRunOutcome({});
            rememberAnswers_ = records != nullptr;
            answers_.clear();
            RunListener listener(*this, records);
            const StackSummary ended = core_.WriteCards(options, listener);
            rememberAnswers_ = false;
            running_ = false;
            SetFormEnabled(true);
            view_.SetControlText(IDC_WRITE, FindControl(IDC_WRITE)->text);
            if (records) ShowForm(typed);  // the operator's own form again
            return ended;
        },
        IDC_WRITE);

    if (summary.refused) {
        if (summary.refusal.kind != RecordRefusal::Kind::None) TellRefusedRow(summary.refusal);
        view_.SetRunOutcome({});
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, timeOfDay_()));
    } else {
        view_.SetStatusText(RunEndText(summary.interrupted, summary.written, summary.failed, summary.nextRow));
        if (summary.readerLost) view_.SetRunOutcome({kNoReaderStatus, RunOutcomeView::Tone::Bad});
        if (summary.logFailed) TellLogProblem(summary.logError);
    }
    ShowReader();
}

void DialogModel::CountCard(const WriteOutcome& outcome) {
    if (outcome.result == WriteOutcome::Result::Written) {
        anyWritten_ = true;
        std::memcpy(lastWritten_, outcome.reroId, sizeof lastWritten_);
    } else {
        ++failedAttempts_;
    }
    view_.SetCounterText(WriteCounterText(book_.Written(), failedAttempts_, anyWritten_ ? &lastWritten_ : nullptr));
}

std::string DialogModel::LogFolder() const {
    if (!logFolder_.empty()) return logFolder_;
    const std::string data = UserDataFolder();
    if (data.empty()) return "";
    return JoinPath(JoinPath(data, kSettingsApplication), "log");
}

bool DialogModel::OpenDayLog(CardLog& log) {
    const std::string folder = LogFolder();
    std::string error = "ログのフォルダが決まりません（ホームフォルダが分かりません）";
    if (!folder.empty() && MakeFolders(folder, error) &&
        log.Open(JoinPath(folder, DayLogName(std::time(nullptr))), error)) {
        return true;
    }
    TellLogProblem(error);
    return false;
}

// Said in a box the first time, and in the status line every time, until
// the log takes a line again.
void DialogModel::TellLogProblem(const std::string& error) {
    const std::string text = "ログに書き込めません: " + error;
    if (!logProblemShown_) ShowBox(text, Buttons::Ok);
    logProblemShown_ = true;
    view_.SetStatusText(text);
}

void DialogModel::TellRefusedRow(const RecordRefusal& refusal) {
    const std::string why = refusal.message.empty() ? refusal.reason : refusal.message;
    ShowBox("一覧の " + std::to_string(refusal.row) + " 行目は書き込めません（" + refusal.fields + "）\n" + why +
                "\n何も書き込んでいません。",
            Buttons::Ok);
}

void DialogModel::SetFormEnabled(bool enabled) {
    std::vector<int> ids;
    for (const FormKey& k : kLastFormTextKeys) ids.push_back(k.id);
    for (const FormKey& k : kLastFormComboKeys) ids.push_back(k.id);
    for (const FormKey& k : kLastFormCheckKeys) ids.push_back(k.id);
    if (!enabled) formEnabledBeforeRun_.assign(ids.size(), false);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!enabled) formEnabledBeforeRun_[i] = view_.ControlEnabled(ids[i]);
        view_.EnableControl(ids[i], enabled && formEnabledBeforeRun_[i]);
    }
}

void DialogModel::OnContinuousWrite() {
    const bool on = !store_.YesNo(kContinuousGroup, kContinuousName);
    store_.SetYesNo(kContinuousGroup, kContinuousName, on);
    view_.CheckMenuItem(ID_CONTINUOUS_WRITE, on);
}

// A records file: every row checked before the reader is asked for a card,
// then a continuous run over its rows.
void DialogModel::OnWriteRecords() {
    if (run_.Busy()) return;
    const std::string path = view_.ChooseRecordsFile();
    if (path.empty()) return;
    std::string text, error;
    Records records;
    if (!ReadTextFile(path, kMaxRecordsBytes, text, error)) {
        ShowBox("一覧を読めません: " + error, Buttons::Ok);
        return;
    }
    if (!ParseRecords(text, records, error)) {
        ShowBox("一覧を読めません: " + path + " " + error, Buttons::Ok);
        return;
    }
    if (records.Count() == 0) {
        ShowBox("一覧に行がありません: " + path, Buttons::Ok);
        return;
    }
    for (int row = 1; row <= records.Count(); ++row) {
        TagForm form;
        RecordRefusal refusal;
        if (!CollectRecord(*this, records, row, form, refusal)) {
            TellRefusedRow(refusal);
            return;
        }
    }
    RunCards(&records);
}

void DialogModel::OnOpenLog() {
    const std::string folder = LogFolder();
    std::string error = folder;
    if (folder.empty() || !MakeFolders(folder, error) || !view_.OpenFolder(folder)) {
        ShowBox("ログのフォルダを開けません: " + error, Buttons::Ok);
    }
}

void DialogModel::OnCheckUid() {
    if (run_.Busy()) return;
    RunCommand(DialogCommand::Read, [this] { core_.OnBnClickedCheckUid(); });
    ShowReader();
}

void DialogModel::OnReadTag() {
    if (run_.Busy()) return;
    RunCommand(DialogCommand::Read, [this] { core_.OnBnClickedReadTag(); });
    view_.SetStatusText("");
    ShowReader();
}

void DialogModel::OnSendMail() {
    core_.OnBnClickedSendMail();
    UpdateBudget();
}

void DialogModel::OnShowCardContent() {
    if (run_.Busy()) return;
    std::uint8_t memory[kTagImageSize];
    ReroId reroId{};
    const bool read = RunCommand(DialogCommand::Read,
                                 [this, &memory, &reroId] { return core_.ReadCardMemory(memory, &reroId); });
    view_.SetStatusText("");
    ShowReader();
    if (!read) return;
    const bool holds = HoldsTagImage(memory);
    if (!view_.ShowCardContent(CardContentText(reroId, memory), holds) || !holds) return;
    DecodedTag tag;
    DecodeTagImage(memory, tag);
    LoadDecodedForm(tag);
}

void DialogModel::LoadDecodedForm(const DecodedTag& tag) {
    // Row by row of the key tables, as a remembered form is kept.
    const std::string* texts[] = {&tag.url, &tag.popup, &tag.mailTo, &tag.mailCc, &tag.mailTitle, &tag.mailBody};
    static_assert(std::size(texts) == std::size(kLastFormTextKeys));
    LastForm form;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        Cp932ToUtf8(*texts[i], form.texts[i]);  // a byte that begins no character comes as "\xNN"
    }
    form.combos[0] = {tag.volume, ""};
    form.combos[1] = {tag.soundType, ""};
    form.combos[2] = {tag.ledPattern, ""};
    form.checks[0] = tag.mail;
    form.checks[1] = tag.initCard;
    ShowForm(form);
}

void DialogModel::OnVerifyAfterWrite() {
    const bool verify = !core_.VerifyAfterWrite();
    core_.SetVerifyAfterWrite(verify);
    view_.CheckMenuItem(ID_VERIFY_AFTER_WRITE, verify);
    store_.SetYesNo(kVerifySettingGroup, kVerifySettingKey, verify);
    ShowReader();  // the status line names the switch
}

void DialogModel::OnFastLink() {
    LinkTiming timing = core_.GetLinkTiming();
    timing.fast = !timing.fast;
    core_.SetLinkTiming(timing);
    view_.CheckMenuItem(ID_FAST_LINK, timing.fast);
    store_.SetYesNo(kFastLinkGroup, kFastLinkName, timing.fast);
    ShowReader();
}

// ---- The remembered form ----

void DialogModel::OnLoadForm(const char* group) {
    const bool kept = group == kDraftFormGroup ? HasDraft() : HasLastForm(store_, group);
    if (run_.Busy() || !kept) return;
    ShowForm(LoadLastForm(store_, group));
}

// The customer ID and the card ID are no part of the form: they stay.
void DialogModel::OnResetForm() {
    if (run_.Busy()) return;
    if (!(FormOf(*this) == StartForm()) && !Ask(kResetFormQuestion)) return;
    ShowForm(StartForm());
}

void DialogModel::ShowForm(const LastForm& form) {
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        view_.SetControlText(kLastFormTextKeys[i].id, form.texts[i]);
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        SetComboState(kLastFormComboKeys[i].id, form.combos[i].index, form.combos[i].text);
    }
    for (std::size_t i = 0; i < std::size(kLastFormCheckKeys); ++i) {
        view_.SetChecked(kLastFormCheckKeys[i].id, form.checks[i]);
    }
    OnSendMail();  // the mail edits follow the mail checkbox
}

bool DialogModel::Ask(const std::string& question) {
    if (messageHandler_) return messageHandler_(question, Buttons::OkCancel) == Answer::Ok;
    return view_.AskQuestion(question);
}

bool DialogModel::TextsAreSamples() {
    const LastForm now = FormOf(*this), start = StartForm();
    return std::equal(std::begin(now.texts), std::end(now.texts), std::begin(start.texts));
}

LastForm DialogModel::StartForm() {
    LastForm form;
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        for (const StartText& s : StartTexts()) {
            if (s.id == kLastFormTextKeys[i].id) form.texts[i] = s.text;
        }
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        form.combos[i] = {-1, ""};
        for (const ComboStart& c : ComboStarts()) {
            if (c.id == kLastFormComboKeys[i].id) form.combos[i] = {c.selected, c.items[c.selected]};
        }
    }
    for (bool& check : form.checks) check = false;
    return form;
}

void DialogModel::SaveDraft() {
    const LastForm now = FormOf(*this);
    const bool kept = !(now == StartForm()) && !(HasLastForm(store_) && now == LoadLastForm(store_));
    if (kept) SaveLastForm(*this, store_, kDraftFormGroup);
    store_.SetYesNo(kDraftFormGroup, kDraftKeptName, kept);
}

// An index of one of its items (the start values' items) selects that item;
// any other leaves `text` typed in, with no selection.
void DialogModel::SetComboState(int id, int index, const std::string& text) {
    const auto start = std::find_if(ComboStarts().begin(), ComboStarts().end(),
                                    [id](const ComboStart& c) { return c.id == id; });
    const int items = start == ComboStarts().end() ? 0 : static_cast<int>(start->items.size());
    const bool item = index >= 0 && index < items;
    view_.SetComboState(id, item ? index : -1, text);
    typed_[id] = !item;
}

// ---- What the status line and the budget show ----

void DialogModel::ShowReader() {
    if (ReaderGone()) {
        ShowNoReader();
        return;
    }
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
    budget_ = BudgetViewOf(*this, core_.Form(), core_.Data().reader.customerId);
    view_.SetBudget(budget_);
}

void DialogModel::WriteFoundFile() {
    const std::string path = EnvironmentValue(kFoundFileEnvironment);
    if (path.empty()) return;
    view_.PaintNow();
    if (std::FILE* file = OpenUtf8File(path.c_str(), "w")) {
        std::fprintf(file, "%s\n", GetControlText(IDC_CUSTOMER_ID).c_str());
        std::fclose(file);
    }
}

}  // namespace ictag
