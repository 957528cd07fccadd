// Placeholder until the card operations land: enough for the dialog to run.
#include "rero/DiroraCore.h"

#include <cstring>

#include "platform/ControlIds.h"

namespace ictag {

struct DiroraCore::State {
    Operator& op;
    SerialLine& line;
    Clock& clock;
    std::vector<std::string> ports;
    TagForm form{};
};

DiroraCore::DiroraCore(Operator& op, SerialLine& line, Clock& clock, std::vector<std::string> ports)
    : state_(new State{op, line, clock, std::move(ports)}) {}
DiroraCore::~DiroraCore() = default;

void DiroraCore::ResetForm() {
    std::memset(&state_->form, 0, sizeof state_->form);
    state_->form.volume = 3;
    state_->form.ledPattern = 3;
}
bool DiroraCore::ConnectReader() {
    state_->op.SetControlText(IDC_CUSTOMER_ID, "0000");
    return true;
}
int DiroraCore::ReaderComNumber() const { return 0; }
std::string DiroraCore::ReaderDevice() const { return {}; }
WriteOutcome DiroraCore::OnBnClickedWrite() { return {}; }
void DiroraCore::OnBnClickedCheckUid() {}
void DiroraCore::OnBnClickedReadTag() {}
void DiroraCore::OnBnClickedSendMail() {
    bool on = state_->op.GetCheckState(IDC_SEND_MAIL) == 1;
    state_->form.mailEnabled = on ? 1 : 0;
    for (int id : {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY}) state_->op.EnableControl(id, on);
}
void DiroraCore::ClosePort() { state_->line.Close(); }
const TagForm& DiroraCore::Form() const { return state_->form; }
std::vector<std::string> MachinePorts() { return {}; }

}  // namespace ictag
