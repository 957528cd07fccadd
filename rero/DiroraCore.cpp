/*
 * Puts one reader behind the dialog's commands and recovers when its serial line hangs up. A
 * single-card command goes through OnReader, which runs discovery first when the reader is lost
 * and checks the line afterwards; a run over many cards goes through WriteCards, which hands
 * WriteStack a callback to FindReaderAgain. Both paths share `lost`, `lostIdKnown` and `lostId`:
 * CloseIfHungUp sets them, and KeepReaderFound compares a newly found reader with them before it
 * may be used.
 */
#include "rero/DiroraCore.h"

#include <utility>

#include "reader/PortList.h"
#include "reader/ReaderDiscovery.h"
#include "reader/ReaderLink.h"
#include "rero/DiroraState.h"
#include "rero/TagReading.h"
#include "tag/CollectForm.h"

namespace ictag {

// Members are initialised in the order declared here, not in that of the initialiser list. `link`
// and `data` must stay above `discovery`, whose constructor is given both.
struct DiroraCore::State {
    template <typename Ports>
    State(Operator& o, SerialLine& l, Clock& c, Ports ports)
        : op(o), line(l), clock(c), link(l, &c), discovery(link, data.reader, o, c, std::move(ports)) {}

    Operator& op;
    SerialLine& line;
    bool lost = false;
    Clock& clock;
    DiroraState data;
    ReaderLink link;
    ReaderDiscovery discovery;
    bool verify = false;
    // The customer ID of the reader whose line was lost, which a reader
    // found again must have (else the operator is asked).
    bool lostIdKnown = false;
    CustomerId lostId{};
};

DiroraCore::DiroraCore(Operator& op, SerialLine& line, Clock& clock, std::vector<std::string> ports)
    : state_(std::make_unique<State>(op, line, clock, std::move(ports))) {}

DiroraCore::DiroraCore(Operator& op, SerialLine& line, Clock& clock, PortSource ports)
    : state_(std::make_unique<State>(op, line, clock, std::move(ports))) {}

// Defaulted here and not in the header, because unique_ptr can delete State only where its
// definition is known.
DiroraCore::~DiroraCore() = default;

void DiroraCore::ResetForm() { ResetTagForm(state_->data.form); }

bool DiroraCore::ConnectReader() {
    const bool found = state_->discovery.ConnectReader();
    state_->lost = !found;  // Cancel at the prompt: no reader until found again
    // KeepReaderFound may set `lost` again, so a scan that found a reader can still end with
    // false.
    return found && KeepReaderFound();
}

bool DiroraCore::ReaderLost() const { return state_->lost; }

void DiroraCore::SetPortsNamed(bool named) { state_->discovery.SetPortsNamed(named); }

bool DiroraCore::CloseIfHungUp() {
    if (!state_->line.HungUp()) return false;
    state_->line.Close();
    // The ID is noted only on the step from present to lost. A further call while the reader is
    // already lost keeps the ID noted first.
    if (!state_->lost) {
        state_->lostIdKnown = true;
        state_->lostId = state_->data.reader.customerId;
    }
    state_->lost = true;
    return true;
}

// With no ID noted, the reader found is accepted as it is. On a refusal `lostIdKnown` stays set,
// so the next reader found is compared with the same ID. On acceptance it is cleared: if 0A1B was
// lost and 0C0D accepted, the next hang-up notes 0C0D.
bool DiroraCore::KeepReaderFound() {
    if (!state_->lostIdKnown) return true;
    const CustomerId& now = state_->data.reader.customerId;
    const bool same = now == state_->lostId;
    if (!same &&
        !state_->op.ContinueWithOtherReader(FormatCustomerId(state_->lostId).digits, FormatCustomerId(now).digits)) {
        state_->line.Close();
        state_->lost = true;
        return false;
    }
    state_->lostIdKnown = false;
    return true;
}

// `command` may run twice, so it must not use up what it captured. `notRun` is returned when no
// reader could be found to run it on.
template <typename Command, typename Result>
Result DiroraCore::OnReader(Command command, Result notRun) {
    if (state_->lost && !ConnectReader()) return notRun;
    Result result = command();
    if (!CloseIfHungUp()) return result;
    // Discovery after a hang-up; the command once more when it hung up at
    // the card poll and the same reader is there again.
    if (!state_->data.reader.pollHungUp || !ConnectReader()) return result;
    result = command();
    // A second hang-up is only recorded; there is no third try.
    CloseIfHungUp();
    return result;
}

ReaderBack DiroraCore::FindReaderAgain(StackListener& listener, const RowQueue* shared) {
    // Must come before `lost` is set below, because CloseIfHungUp notes the customer ID only while
    // the reader still counts as present.
    CloseIfHungUp();
    state_->line.Close();
    state_->lost = true;
    listener.ReaderGone(FormatCustomerId(state_->lostId).digits);
    // The other readers of a shared queue may write its last rows meanwhile.
    const auto notNeeded = [shared] { return shared != nullptr && shared->Finished(); };
    const auto stop = [&listener, &notNeeded] { return listener.Stop() != StopRequest::None || notNeeded(); };
    // Why the look ends, once stop() has said that it does.
    const auto ended = [&listener] {
        // When a stop request and a finished queue coincide, the stop request is what gets
        // reported.
        return listener.Stop() != StopRequest::None ? ReaderBack::Stopped : ReaderBack::NotNeeded;
    };
    for (;;) {
        if (stop()) return ended();
        if (state_->discovery.ScanRound(stop)) {
            state_->lost = false;
            // Worked out before KeepReaderFound, which clears `lostIdKnown` when the reader is
            // accepted; afterwards a changed ID could no longer be told from the same one.
            const bool changed = state_->lostIdKnown && !(state_->data.reader.customerId == state_->lostId);
            if (!KeepReaderFound()) return ReaderBack::Other;
            return changed ? ReaderBack::OtherAccepted : ReaderBack::Same;
        }
        // Asked again after a round without a reader, so that a stop made during the scan does not
        // lead to the no-reader prompt.
        if (stop()) return ended();
        if (!listener.KeepLookingForReader()) {
            if (state_->op.MessageBox(state_->discovery.NoReaderMessage(), Buttons::RetryCancel) == Answer::Cancel)
                return ReaderBack::GaveUp;
            continue;
        }
        // A pause between rounds, cut short by a stop request.
        for (unsigned waited = 0; waited < kReaderLookPeriodMs && !stop(); waited += kCardPollPeriodMs) {
            state_->clock.SleepMs(kCardPollPeriodMs);
        }
    }
}

const FoundReader& DiroraCore::Reader() const { return state_->discovery.Found(); }

void DiroraCore::SetVerifyAfterWrite(bool verify) { state_->verify = verify; }

bool DiroraCore::VerifyAfterWrite() const { return state_->verify; }

WriteOutcome DiroraCore::OnBnClickedWrite() { return OnBnClickedWrite(nullptr); }

WriteOutcome DiroraCore::OnBnClickedWrite(std::function<bool(const ReroId& reroId)> cardFound) {
    WriteOptions options;
    options.verify = state_->verify;
    options.cardFound = std::move(cardFound);
    // The lambda keeps its own copy of `options`, so `cardFound` is still there if OnReader runs
    // the command a second time.
    return OnReader([this, options] { return WriteTag(state_->op, state_->link, state_->data, options); },
                    WriteOutcome{});
}

bool DiroraCore::OnBnClickedCheckUid() {
    ReroId reroId;
    return OnBnClickedCheckUid(reroId);
}

bool DiroraCore::OnBnClickedCheckUid(ReroId& reroId) {
    return OnReader([this, &reroId] { return ShowReroId(state_->op, state_->link, state_->data.reader, reroId); },
                    false);
}

bool DiroraCore::OnBnClickedReadTag() {
    CardDump dump;
    return OnBnClickedReadTag(dump);
}

bool DiroraCore::OnBnClickedReadTag(CardDump& dump) {
    return OnReader([this, &dump] { return DumpTag(state_->op, state_->link, state_->data.reader, dump); }, false);
}

void DiroraCore::OnBnClickedSendMail() { ictag::OnBnClickedSendMail(state_->op, state_->data.form); }

void DiroraCore::SetTrace(LineTrace* trace) { state_->link.SetTrace(trace); }

bool DiroraCore::ReadCardMemory(std::uint8_t (&memory)[kTagImageSize], ReroId* reroId) {
    return OnReader(
        [this, &memory, reroId] { return ReadCard(state_->op, state_->link, state_->data.reader, memory, reroId); },
        false);
}

// After a hang-up the run looks for the reader again and goes on with the
// next card once it is back (FindReaderAgain).
StackSummary DiroraCore::WriteCards(const StackOptions& options, StackListener& listener) {
    if (state_->lost && !ConnectReader()) {
        // WriteStack is not entered here, so the counts in this summary stay zero.
        StackSummary none;
        none.end = RunEnd::ReaderLost;
        return none;
    }
    StackOptions run = options;
    if (run.reader.empty()) run.reader = Reader().device;
    // `listener` is captured by reference, which holds because WriteStack uses the callback during
    // the call below. The callback goes into the copy `run`, so the caller's options stay
    // unchanged.
    run.findReaderAgain = [this, &listener, shared = options.queue] { return FindReaderAgain(listener, shared); };
    StackSummary summary = WriteStack(state_->op, state_->link, state_->data, state_->clock, run, listener);
    // Catches a hang-up the run ended with, so that the next command begins with discovery.
    CloseIfHungUp();
    return summary;
}

// Leaves `lost` as it is, so closing the port this way does not by itself make the next command
// run discovery.
void DiroraCore::ClosePort() { state_->line.Close(); }

void DiroraCore::SetLinkTiming(const LinkTiming& timing) { state_->link.SetTiming(timing); }

const LinkTiming& DiroraCore::GetLinkTiming() const { return state_->link.Timing(); }

const TagForm& DiroraCore::Form() const { return state_->data.form; }

const DiroraState& DiroraCore::Data() const { return state_->data; }

std::string ReaderChangedQuestion(const std::string& before, const std::string& after) {
    return "カスタマーID が " + before + " から " + after + " に変わりました。このリーダーで続けますか？";
}

std::string ReaderChangedText(const std::string& before, const std::string& after) {
    return "カスタマーID が " + before + " から " + after + " に変わりました。別のリーダーでは続けずに停止します";
}

std::vector<std::string> MachinePorts() { return PortsFromEnvironmentOrMachine(); }

}  // namespace ictag
