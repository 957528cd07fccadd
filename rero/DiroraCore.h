// The core behind the main dialog: it owns the process-wide state (the form
// record, the customer ID, the shared reply buffer, the stored frames, the
// handshake's retry flag) and carries out every command of the dialog. The
// dialog, the command line and the tests each create one and talk to it, and
// it talks back only through the Operator.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Operator.h"
#include "reader/Clock.h"
#include "reader/LineTrace.h"
#include "reader/LinkTiming.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderDiscovery.h"
#include "reader/SerialLine.h"
#include "rero/CardStack.h"
#include "rero/TagReading.h"
#include "rero/TagWriting.h"
#include "tag/TagForm.h"

namespace ictag {

struct DiroraState;

class DiroraCore {
public:
    // `ports` are the device paths of COM1, COM2, ... (an empty entry: no
    // device on that COM number).
    DiroraCore(Operator& op, SerialLine& line, Clock& clock, std::vector<std::string> ports);
    // Device paths asked for afresh at every scan round (MachinePorts for the
    // dialog, so that a reader plugged in before Retry is found).
    DiroraCore(Operator& op, SerialLine& line, Clock& clock, PortSource ports);
    ~DiroraCore();
    DiroraCore(const DiroraCore&) = delete;
    DiroraCore& operator=(const DiroraCore&) = delete;

    // The form record to its start values.
    void ResetForm();

    // Reader discovery. true: the reader's port is open, IDC_CUSTOMER_ID
    // shows the customer ID and Reader() tells what was found. false: the
    // operator chose Cancel at the no-reader prompt (the caller ends the
    // process with status 1), or, after a hang-up, a reader of another
    // customer ID was found and not kept.
    bool ConnectReader();
    // What the last scan found: COM number (0 when it found no reader),
    // device, customer ID and device-information line.
    const FoundReader& Reader() const;
    // True after the reader's port hung up (unplugged, the line gone) until
    // discovery has found a reader again. A reader found after a hang-up is
    // kept only when its customer ID is the one before, or the operator
    // chooses to go on with it (Operator::ContinueWithOtherReader).
    bool ReaderLost() const;
    // The port paths were named by the user: see ReaderDiscovery::SetPortsNamed.
    void SetPortsNamed(bool named);

    // Read the card back after every write and compare (off at first).
    void SetVerifyAfterWrite(bool verify);
    bool VerifyAfterWrite() const;

    // The dialog's commands. Each first runs discovery again when the
    // reader was lost. When the port hangs up during the command it is
    // closed; if nothing had reached the card yet (the card poll found the
    // port gone), discovery runs as at start and the command is carried on
    // on the reader found.
    WriteOutcome OnBnClickedWrite();
    // The same, asking `cardFound` once the card is identified (see WriteOptions).
    WriteOutcome OnBnClickedWrite(std::function<bool(const ReroId& reroId)> cardFound);
    // A run over many cards (see WriteStack): the form, or one record per
    // card, to card after card until the count is written or every row has
    // its card, or the listener asks to stop; each attempt logged when
    // `options.log` is set. When the line hangs up the port is closed, the
    // listener told (ReaderGone) and the reader looked for again, round
    // after round (with KeepLookingForReader; else after each round the
    // no-reader prompt asks), until it is back or a stop is asked for (or,
    // with a shared queue, the other readers have written every row). Each
    // reader of a run on several has its own core, on its own thread. The
    // dialog's continuous writing is a run with count 0 whose listener
    // answers Stop() from its 停止 button.
    StackSummary WriteCards(const StackOptions& options, StackListener& listener);
    // true when the card ID, or the dump, is shown; then `reroId`, or
    // `dump`, holds what is shown.
    bool OnBnClickedCheckUid();
    bool OnBnClickedCheckUid(ReroId& reroId);
    bool OnBnClickedReadTag();
    bool OnBnClickedReadTag(CardDump& dump);
    void OnBnClickedSendMail();
    // Reads the card on the reader (the dump's reads) into `memory`; true
    // when it holds the whole card (and `reroId`, when given, its ID).
    bool ReadCardMemory(std::uint8_t (&memory)[kTagImageSize], ReroId* reroId = nullptr);

    // Every exchange with the reader from now on goes to `trace` (nullptr: none).
    void SetTrace(LineTrace* trace);

    // Closes the reader's port (no effect when it is closed).
    void ClosePort();

    // How the link ends a reply (faithful unless set); takes effect at the
    // next exchange.
    void SetLinkTiming(const LinkTiming& timing);
    const LinkTiming& GetLinkTiming() const;

    const TagForm& Form() const;
    // The whole process-wide state, for tests and tools.
    const DiroraState& Data() const;

private:
    // Closes the line and marks the reader lost when the line has hung up;
    // true then.
    bool CloseIfHungUp();
    // After a reader was found following a hang-up: true when it may be
    // used; else its port is closed and the reader counts as lost.
    bool KeepReaderFound();
    // `shared`: the run's queue when other readers share it (the look ends
    // once they have written every row); nullptr: the run's own.
    ReaderBack FindReaderAgain(StackListener& listener, const RowQueue* shared);
    template <typename Command, typename Result>
    Result OnReader(Command command, Result notRun);

    struct State;
    std::unique_ptr<State> state_;
};

// What the dialog asks when a reader found again after a hang-up has
// another customer ID: "カスタマーID が 0A1B から 0C0D に変わりました。このリーダーで続けますか？".
std::string ReaderChangedQuestion(const std::string& before, const std::string& after);
// What the command line says then, before it stops.
std::string ReaderChangedText(const std::string& before, const std::string& after);

// The device paths of COM1 to COM31 on this machine: $ICTAG_PORTS when set,
// else the serial devices found.
std::vector<std::string> MachinePorts();

}  // namespace ictag
