#include "rero/DiroraCore.h"

#include <utility>

#include "reader/PortList.h"
#include "reader/ReaderDiscovery.h"
#include "reader/ReaderLink.h"
#include "rero/DiroraState.h"
#include "rero/TagReading.h"
#include "tag/CollectForm.h"

namespace ictag {

struct DiroraCore::State {
    template <typename Ports>
    State(Operator& o, SerialLine& l, Clock& c, Ports ports)
        : op(o), line(l), clock(c), link(l), discovery(link, data.reader, o, c, std::move(ports)) {}

    Operator& op;
    SerialLine& line;
    bool lost = false;
    Clock& clock;
    DiroraState data;
    ReaderLink link;
    ReaderDiscovery discovery;
    bool verify = false;
};

DiroraCore::DiroraCore(Operator& op, SerialLine& line, Clock& clock, std::vector<std::string> ports)
    : state_(std::make_unique<State>(op, line, clock, std::move(ports))) {}

DiroraCore::DiroraCore(Operator& op, SerialLine& line, Clock& clock, PortSource ports)
    : state_(std::make_unique<State>(op, line, clock, std::move(ports))) {}

DiroraCore::~DiroraCore() = default;

void DiroraCore::ResetForm() { ResetTagForm(state_->data.form); }

bool DiroraCore::ConnectReader() {
    const bool found = state_->discovery.ConnectReader();
    state_->lost = !found;  // Cancel at the prompt: no reader until found again
    return found;
}

bool DiroraCore::ReaderLost() const { return state_->lost; }

bool DiroraCore::CloseIfHungUp() {
    if (!state_->line.HungUp()) return false;
    state_->line.Close();
    state_->lost = true;
    return true;
}

template <typename Command, typename Result>
Result DiroraCore::OnReader(Command command, Result notRun) {
    if (state_->lost && !ConnectReader()) return notRun;
    Result result = command();
    if (!CloseIfHungUp()) return result;
    // Discovery after a hang-up; the command once more when it hung up at
    // the card poll and a reader is there again.
    if (!state_->data.reader.pollHungUp || !ConnectReader()) return result;
    result = command();
    CloseIfHungUp();
    return result;
}

const FoundReader& DiroraCore::Reader() const { return state_->discovery.Found(); }

void DiroraCore::SetVerifyAfterWrite(bool verify) { state_->verify = verify; }

bool DiroraCore::VerifyAfterWrite() const { return state_->verify; }

WriteOutcome DiroraCore::OnBnClickedWrite() { return OnBnClickedWrite(nullptr); }

WriteOutcome DiroraCore::OnBnClickedWrite(std::function<bool(const ReroId& reroId)> cardFound) {
    WriteOptions options;
    options.verify = state_->verify;
    options.cardFound = std::move(cardFound);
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

// A stack is never carried on from its start after a hang-up: the cards
// before it were written. The next command looks for the reader again.
StackSummary DiroraCore::WriteCards(const StackOptions& options, StackListener& listener) {
    if (state_->lost && !ConnectReader()) {
        StackSummary none;
        none.readerLost = true;
        return none;
    }
    StackSummary summary = WriteStack(state_->op, state_->link, state_->data, state_->clock, options, listener);
    CloseIfHungUp();
    return summary;
}

void DiroraCore::ClosePort() { state_->line.Close(); }

void DiroraCore::SetLinkTiming(const LinkTiming& timing) { state_->link.SetTiming(timing); }

const LinkTiming& DiroraCore::GetLinkTiming() const { return state_->link.Timing(); }

const TagForm& DiroraCore::Form() const { return state_->data.form; }

const DiroraState& DiroraCore::Data() const { return state_->data; }

std::vector<std::string> MachinePorts() { return PortsFromEnvironmentOrMachine(); }

}  // namespace ictag
