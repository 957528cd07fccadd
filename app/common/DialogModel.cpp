#include "app/common/DialogModel.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "app/common/FoundFile.h"
#include "app/common/PortFactory.h"
#include "app/common/PumpingClock.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "platform/ControlIds.h"
#include "platform/Environment.h"
#include "platform/StopSignals.h"
#include "rero/DiroraState.h"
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

}  // namespace

template <typename F>
auto DialogModel::RunCommand(DialogCommand kind, F&& command) {
    struct Finish {
        DialogModel* model;
        ~Finish() { model->FinishCommand(); }
    };
    run_.Begin(kind);
    view_.HoldInput();
    SetCommandButtonsEnabled(false);
    Finish finish{this};
    return command();
}

DialogModel::DialogModel(DialogView& view, SettingsStore& store)
    : DialogModel(view, store, MakeReaderPort(), nullptr, PortSource(MachinePorts), nullptr) {
    core_.SetPortsNamed(!EnvironmentValue("ICTAG_PORTS").empty());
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
      timeOfDay_(LocalTimeOfDay) {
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
        default:
            break;  // ID_HELP stays greyed and has nothing behind it
    }
}

void DialogModel::OnClose(int result) {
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
    ShowStateBeforeMessage(ReaderChangedQuestion(before, after), Buttons::OkCancel);
    return Ask(ReaderChangedQuestion(before, after));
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
    if (run_.Busy()) return;
    if (TextsAreSamples() && !Ask(kSampleFormQuestion)) {
        view_.SetStatusText(WriteOutcomeText(WriteOutcome{}, timeOfDay_()));
        return;
    }
    UpdateBudget();
    const WriteOutcome outcome = RunCommand(DialogCommand::Write, [this] {
        // A form the builder would refuse is refused before a card is asked
        // for, with the builder's message.
        if (budget_.fails) {
            MessageBox(budget_.tip, Buttons::Ok);
            WriteOutcome refused;
            refused.result = WriteOutcome::Result::Refused;
            return refused;
        }
        return core_.OnBnClickedWrite();
    });
    view_.SetStatusText(WriteOutcomeText(outcome, timeOfDay_()));
    if (outcome.result == WriteOutcome::Result::Written) {
        SaveLastForm(*this, store_);
        view_.EnableMenuItem(ID_LOAD_LAST_FORM, true);
    }
    if (const std::string counter = run_.CountWrite(outcome); !counter.empty()) view_.SetCounterText(counter);
    ShowReader();  // the reader may have been found elsewhere, or lost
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
}

void DialogModel::OnFastLink() {
    LinkTiming timing = core_.GetLinkTiming();
    timing.fast = !timing.fast;
    core_.SetLinkTiming(timing);
    view_.CheckMenuItem(ID_FAST_LINK, timing.fast);
    store_.SetYesNo(kFastLinkGroup, kFastLinkName, timing.fast);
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
    view_.SetReaderStatus(ReaderStatusOf(core_.Reader().comNumber, core_.Reader().device, false));
    UpdateBudget();  // [CI] stands for the reader's customer ID
}

// The customer ID of a reader that is gone is no reader's: it comes back
// when discovery finds one.
void DialogModel::ShowNoReader() {
    lostShown_ = true;
    view_.SetReaderStatus(ReaderStatusOf(0, "", true));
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
