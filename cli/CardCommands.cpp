// `ictag write`, `ictag dump` and `ictag uid`: the dialog's card commands on
// the command line. Each finds the reader as the dialog does at start, then
// runs the same core command as the dialog's button.
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "cli/CardSession.h"
#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/FormOptions.h"
#include "cli/ReaderOptions.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "platform/ProcessId.h"
#include "platform/StopSignals.h"
#include "rero/CardLog.h"
#include "rero/DiroraCore.h"
#include "rero/Records.h"
#include "rero/ReroIdentification.h"
#include "tag/Keywords.h"
#include "tag/TagDecode.h"
#include "tag/TagDump.h"

namespace ictag::cli {
namespace {

void PrintWriteHelp() {
    std::printf(
        "usage: ictag write [OPTIONS]\n"
        "\n"
        "Finds the reader, identifies the card on it, builds the tag image of the form\n"
        "(as 'ictag image' does, with the reader's customer ID) and writes it to the\n"
        "card as 64 blocks. Prints 'written 64 blocks to card ID' when every block was\n"
        "acknowledged.\n"
        "\n"
        "%s"
        "\n"
        "cards:\n"
        "  --verify            read the card back after the write and compare it with\n"
        "                      the image (prints 'written 64 blocks to card ID, verified')\n"
        "  --repeat N          write the form to N cards in turn (0: until Ctrl-C): after\n"
        "                      each card, wait until it is taken off and another card\n"
        "                      lies on the reader; a card whose write failed is written\n"
        "                      again when it is laid again, one written well is not\n"
        "  --records FILE      write one row of FILE per card, in order (a CSV file in\n"
        "                      UTF-8 whose header names form options: url, popup, ...;\n"
        "                      an option without a column takes its value from here);\n"
        "                      every row is checked before the first card\n"
        "  --records-start N   with --records: begin at row N (1: the first after the header)\n"
        "  --stop-on-error     with --repeat or --records: end the run at the first card\n"
        "                      not written\n"
        "  --log FILE          append one CSV line per card attempt to FILE (a header\n"
        "                      line first when FILE is new): time, run, customer, card,\n"
        "                      row, result, block, verify, sha256 (of the image)\n"
        "Ctrl-C ends a run after the current card, a second Ctrl-C stops at once.\n"
        "\n"
        "reader:\n"
        "%s%s"
        "  -h, --help          this text\n"
        "\n"
        "exit status: 0 written; 1 form or a row refused (a length rule, or a\n"
        "confirmation answered Cancel); 2 usage error, or a text that code page 932\n"
        "cannot hold; 3 no reader, no card, or a block the card did not take (the card\n"
        "then holds a partial write), or with --verify a card that reads back different\n"
        "or cannot be read back (not verified), or a log that cannot be written; with\n"
        "--repeat or --records, 3 when a card was left not written, 130 after a second\n"
        "Ctrl-C (143, 129 after SIGTERM, SIGHUP)\n",
        FormOptionsHelp().c_str(), kReaderOptionsHelp, kWaitHelp);
}

void PrintDumpHelp() {
    std::printf(
        "usage: ictag dump [--decode] %s [--wait SECONDS]\n"
        "\n"
        "Finds the reader, identifies the card on it and prints its 256 bytes as 16\n"
        "lines: 32 hexadecimal digits, two spaces, the bytes as characters.\n"
        "\n"
        "  --decode        first the fields the card holds, as 'ictag decode' prints\n"
        "                  them, and an empty line\n"
        "%s%s"
        "\n"
        "exit status: 0 dumped; 2 usage error; 3 no reader, no card, or a read that\n"
        "failed three times (\"Retry Limit Exceed\"); 4 with --decode, a card that\n"
        "decodes with faults\n",
        kReaderOptionsSynopsis, kReaderOptionsHelp, kWaitHelp);
}

void PrintUidHelp() {
    std::printf(
        "usage: ictag uid %s [--wait SECONDS]\n"
        "\n"
        "Finds the reader and prints the ID of the card on it as 16 hexadecimal digits.\n"
        "\n"
        "%s%s"
        "\n"
        "exit status: 0 shown; 2 usage error; 3 no reader or no card\n",
        kReaderOptionsSynopsis, kReaderOptionsHelp, kWaitHelp);
}

// Appends the card's line to the log when one is open; false, with the
// reason said, when it could not be.
bool LogCard(CardLog& log, const std::string& runId, const DiroraCore& core, const WriteOutcome& outcome) {
    if (!log.IsOpen()) return true;
    const CardLogEntry entry = AttemptLogEntry(std::time(nullptr), runId, core.Data().reader.customerId, 0, outcome);
    std::string error;
    if (log.Append(entry, error)) return true;
    std::fprintf(stderr, "ictag write: %s\n", error.c_str());
    return false;
}

// "card 3" or, with records, "row 17": how the lines name the card a run is at.
std::string SlotName(const RunSlot& slot) {
    return slot.row > 0 ? "row " + std::to_string(slot.row) : "card " + std::to_string(slot.card);
}

// The same in the messages, which speak the card messages' language.
std::string SlotWords(const RunSlot& slot) {
    return slot.row > 0 ? "行 " + std::to_string(slot.row) : "カード " + std::to_string(slot.card);
}

// "ブロック 12 で操作者が停止しました": who stopped the card, Ctrl-C or a signal.
std::string StoppedAtBlock(int block) {
    const std::string at = "ブロック " + std::to_string(block) + " で";
    switch (LastStopSignal()) {
        case kStopTerminate:
            return at + " SIGTERM により停止しました";
        case kStopHangUp:
            return at + " SIGHUP により停止しました";
        default:
            return at + "操作者が停止しました";
    }
}

// Prints what becomes of each card, and hears the stop signals.
class StackReport : public StackListener {
public:
    explicit StackReport(CliOperator& op) : op_(op) {}

    // Until the first card is awaited (the images are built, a confirmation
    // may be asked on the terminal) a stop signal ends the command at once.
    StopRequest Stop() override { return stops_ != nullptr ? stops_->Level() : StopRequest::None; }
    void StopHeard(StopRequest request, bool writing) override {
        op_.ShowStatus("");
        if (!writing) {
            std::fprintf(stderr, "ictag write: %s を待つ間に停止しました\n", SlotWords(waitingFor_).c_str());
        } else if (request == StopRequest::AfterCard) {
            std::fprintf(stderr, "ictag write: %s（もう一度 Ctrl-C を押すとすぐに停止します）\n",
                         kStoppingAfterCardMessage);
        }
        std::fflush(stderr);
    }
    void WaitingForCard(const RunSlot& slot, bool takeOffFirst) override {
        if (stops_ == nullptr) stops_ = &TakeStopSignalsAsRequests();
        waitingFor_ = slot;
        // A stop that still ends the process (Ctrl+Break on Windows) names
        // the card awaited, not the progress of the card before.
        NoteStopWaiting(slot.row > 0 ? slot.row : slot.card, slot.row > 0);
        op_.progressPrefix = SlotName(slot) + ": ";
        op_.ShowStatus(takeOffFirst ? "take the card off, then lay the next one on the reader"
                                    : "lay a card on the reader");
    }
    void AlreadyWritten(const ReroId& reroId) override {
        op_.ShowStatus("");
        std::fprintf(stderr, "%s（カードID %s）\n", kAlreadyWrittenMessage, FormatReroId(reroId).c_str());
        std::fflush(stderr);
        op_.ShowStatus("take the card off, then lay the next one on the reader");
    }
    void CardDone(const RunSlot& slot, const WriteOutcome& outcome, bool retry) override {
        const std::string block = std::to_string(outcome.failedBlock);
        std::string what = outcome.result == WriteOutcome::Result::Written       ? "written"
                           : outcome.result == WriteOutcome::Result::NotVerified ? "written, not verified"
                           : outcome.interrupted                                 ? "stopped at block " + block
                           : outcome.differs ? "failed: block " + block + " reads back different"
                                             : "failed at block " + block;
        if (outcome.verified) what += ", verified";
        if (retry) what += " (again)";
        op_.ShowStatus("");
        std::printf("%s %s %s\n", SlotName(slot).c_str(), FormatReroId(outcome.reroId).c_str(), what.c_str());
        std::fflush(stdout);
        if (outcome.interrupted) {
            std::fprintf(stderr, "ictag write: %s。カードには途中までの書き込みが残っています\n",
                         StoppedAtBlock(outcome.failedBlock).c_str());
        } else if (const std::string problem = WriteProblemText(outcome); !problem.empty()) {
            std::fprintf(stderr, "%s\n", problem.c_str());
        }
        std::fflush(stderr);
    }

    void ReaderGone(const std::string& customerId) override {
        op_.ShowStatus("");
        std::fprintf(stderr,
                     "ictag write: リーダーとの接続が切れました。カスタマーID %s のリーダーが戻るのを待っています"
                     "（Ctrl-C で終了）\n",
                     customerId.c_str());
        std::fflush(stderr);
    }
    bool KeepLookingForReader() override { return true; }

private:
    CliOperator& op_;
    const StopRequests* stops_ = nullptr;
    RunSlot waitingFor_;
};

void PrintSummary(const StackSummary& summary, const StackOptions& options) {
    std::printf("cards: %d written, %d failed attempts, %d retried, %d not verified", summary.written, summary.failed,
                summary.retried, summary.notVerified);
    if (options.count > 0 || options.records != nullptr) std::printf(", %d not reached", summary.notReached);
    std::string after = StoppedByOperator(summary.end) ? "stopped" : "";
    if (summary.nextRow > 0)
        after += (after.empty() ? "" : "; ") + std::string("next row ") + std::to_string(summary.nextRow);
    std::printf("%s\n", after.empty() ? "" : (" (" + after + ")").c_str());
    std::fflush(stdout);
}

// "ictag write: cards.csv row 7 (popup): popup: at most 40 bytes, used 44; nothing was written"
void PrintRefusal(const std::string& file, const RecordRefusal& refusal) {
    std::fprintf(stderr, "ictag write: %s row %d (%s): %s; nothing was written\n", file.c_str(), refusal.row,
                 refusal.fields.c_str(), refusal.reason.c_str());
}

// A records file read and checked as far as it can be before the reader is
// touched: its CSV, every row's numbers, switches and characters from
// `first` on. -1 to go on, else the exit status, said.
int LoadRecords(const CardArgs& args, CliOperator::Confirm confirm, Records& records) {
    std::string text, error;
    if (!ReadTextFile(args.records, kMaxRecordsBytes, text, error)) {
        std::fprintf(stderr, "ictag write: %s\n", error.c_str());
        return kExitUsage;
    }
    if (!ParseRecords(text, records, error)) {
        std::fprintf(stderr, "ictag write: %s %s\n", args.records.c_str(), error.c_str());
        return kExitUsage;
    }
    const int first = args.recordsStart > 0 ? args.recordsStart : 1;
    if (first > records.Count()) {
        std::fprintf(stderr, "ictag write: --records-start %d: %s has %d row%s\n", first, args.records.c_str(),
                     records.Count(), records.Count() == 1 ? "" : "s");
        return kExitUsage;
    }
    CliOperator check(confirm, args.form);
    for (int row = first; row <= records.Count(); ++row) {
        TagForm form;
        RecordRefusal refusal;
        if (!CollectRecord(check, records, row, form, refusal)) {
            PrintRefusal(args.records, refusal);
            return kExitUsage;
        }
    }
    return -1;
}

int RunWriteCards(Session& session, const CardArgs& args, const Records* records, CardLog& log,
                  const std::string& runId) {
    StackOptions options;
    options.count = args.repeat;
    options.records = records;
    options.firstRow = args.recordsStart > 0 ? args.recordsStart : 1;
    options.stopOnError = args.stopOnError;
    options.verify = args.verify;
    options.log = log.IsOpen() ? &log : nullptr;
    options.runId = runId;
    StackReport report(session.Op());
    const StackSummary summary = session.Core().WriteCards(options, report);
    if (RefusedAtEnd(summary.end) && summary.refusal.kind == RecordRefusal::Kind::None) return kExitRefused;
    if (RefusedAtEnd(summary.end)) {
        PrintRefusal(args.records, summary.refusal);
        const RecordRefusal::Kind kind = summary.refusal.kind;
        return kind == RecordRefusal::Kind::Value || kind == RecordRefusal::Kind::Cp932 ? kExitUsage : kExitRefused;
    }
    if (!summary.logError.empty())
        std::fprintf(stderr, "ictag write: %s; the run stops here\n", summary.logError.c_str());
    // A reader of another customer ID was told by the operator.
    if (summary.end == RunEnd::ReaderLost)
        std::fprintf(stderr, "ictag write: the reader's line hung up; the run stops here\n");
    PrintSummary(summary, options);
    // Stopped at once by a signal: the status the signal would have ended the process with.
    if (summary.end == RunEnd::StoppedBetweenBlocks ||
        (summary.end == RunEnd::Stopped && LastStopSignal() != kStopInterrupt && LastStopSignal() != 0))
        return 128 + LastStopSignal();
    return !summary.logError.empty() || ReaderGoneAtEnd(summary.end) || summary.leftFailed > 0 ? kExitDevice : kExitOk;
}

const CardCommand kWrite{"ictag write", kWriteOptions | kWaitOptions, PrintWriteHelp};
const CardCommand kDump{"ictag dump", kDecodeOptions | kWaitOptions, PrintDumpHelp};
const CardCommand kUid{"ictag uid", kWaitOptions, PrintUidHelp};

}  // namespace

int RunWrite(int argc, char** argv, const ReaderLink& link) {
    CardArgs args;
    if (int status = ParseCardArgs(kWrite, argc, argv, args); status >= 0) return status;

    CliOperator::Confirm confirm = CliOperator::ConfirmFor(args.form.yes);
    // A text that cannot go to a tag is refused before the reader is touched.
    Records records;
    const bool many = args.repeat >= 0 || !args.records.empty();
    if (!args.records.empty()) {
        if (int status = LoadRecords(args, confirm, records); status >= 0) return status;
    } else {
        CliOperator check(confirm, args.form);
        TagForm scratch;
        if (!CollectFormOptions(check, scratch)) return kExitUsage;
        // What looks like a keyword but stays as typed is told; it stops nothing.
        for (const std::string& w : KeywordWarnings(scratch))
            std::fprintf(stderr, "ictag write: warning: %s\n", w.c_str());
    }

    CardLog log;
    if (std::string error; !args.log.empty() && !log.Open(args.log, error)) return UsageError(kWrite.Name(), error);
    const std::string runId = MakeRunId(std::time(nullptr), CurrentProcessId());

    // Many cards: the one thing that saves the most time is said first.
    if (many && !args.timing.fast)
        std::fprintf(stderr, "hint: --fast writes a card in about a third of the time on most readers\n");

    Session session(kWrite, args, confirm, link);
    session.Core().OnBnClickedSendMail();
    if (int status = session.Open(args); status >= 0) return status;

    if (many) return RunWriteCards(session, args, args.records.empty() ? nullptr : &records, log, runId);

    session.Core().SetVerifyAfterWrite(args.verify);
    WriteOutcome outcome = session.Core().OnBnClickedWrite();
    // A write refused or cancelled before the card was touched has no line.
    const bool logged = outcome.result == WriteOutcome::Result::Cancelled ||
                        outcome.result == WriteOutcome::Result::Refused || LogCard(log, runId, session.Core(), outcome);
    switch (outcome.result) {
        case WriteOutcome::Result::Written:
            std::printf("written %d blocks to card %s%s\n", kTagBlockCount, FormatReroId(outcome.reroId).c_str(),
                        outcome.verified ? ", verified" : "");
            return logged ? kExitOk : kExitDevice;
        case WriteOutcome::Result::Refused:
            return kExitRefused;
        case WriteOutcome::Result::Cancelled:
        case WriteOutcome::Result::Failed:
        case WriteOutcome::Result::NotVerified:
            break;
    }
    return kExitDevice;
}

int RunDump(int argc, char** argv, const ReaderLink& link) {
    CardArgs args;
    if (int status = ParseCardArgs(kDump, argc, argv, args); status >= 0) return status;
    Session session(kDump, args, CliOperator::Confirm::No, link);
    if (int status = session.Open(args); status >= 0) return status;
    CardDump dump;
    if (!session.Core().OnBnClickedReadTag(dump)) return kExitDevice;
    // The dump lines as the dialog shows them, ended by LF for a terminal.
    if (!args.decode) {
        std::fputs(FormatTagDump(dump.memory, "\n").c_str(), stdout);
        return kExitOk;
    }
    // With the fields first, as the dialog's card content shows them; a
    // card that decodes with faults gives its own status.
    std::fputs(FormatCardContent(dump.memory, "\n").c_str(), stdout);
    DecodedTag tag;
    return DecodeTagImage(dump.memory, tag) ? kExitOk : kExitDecodeFaults;
}

int RunUid(int argc, char** argv, const ReaderLink& link) {
    CardArgs args;
    if (int status = ParseCardArgs(kUid, argc, argv, args); status >= 0) return status;
    Session session(kUid, args, CliOperator::Confirm::No, link);
    if (int status = session.Open(args); status >= 0) return status;
    ReroId reroId;
    if (!session.Core().OnBnClickedCheckUid(reroId)) return kExitDevice;
    std::printf("%s\n", FormatReroId(reroId).c_str());
    return kExitOk;
}

}  // namespace ictag::cli
