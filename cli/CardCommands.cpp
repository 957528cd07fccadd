// `ictag write`, `ictag dump` and `ictag uid`: the dialog's card commands on
// the command line. Each finds the reader as the dialog does at start, then
// runs the same core command as the dialog's button.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/FormOptions.h"
#include "cli/ReaderOptions.h"
#include "cli/Signals.h"
#include "cli/StopSignal.h"
#include "cli/Usage.h"
#include "platform/StopSignals.h"
#include "reader/Clock.h"
#include "reader/SerialCom.h"
#include "rero/CardLog.h"
#include "rero/DiroraCore.h"
#include "rero/ReroIdentification.h"
#include "tag/CollectForm.h"
#include "tag/TagDecode.h"
#include "tag/TagDump.h"

namespace ictag::cli {
namespace {

enum CardOption {
    kWaitOption = 0x100,
    kVerifyOption,
    kRepeatOption,
    kStopOnErrorOption,
    kLogOption,
    kDecodeOption,
};

struct CardArgs {
    ReaderOptions reader;
    FormOptions form;
    double waitSeconds = 0;
    LinkTiming timing;
    bool verify = false;  // write: read the card back and compare
    int repeat = -1;      // write: cards of a stack (0: until stopped); -1: one card, as the dialog writes
    bool stopOnError = false;
    std::string log;      // write: the CSV log to append to
    bool decode = false;  // dump: also print the decoded fields
};

// Strict decimal 0..1000000.
bool ParseCount(const char* text, int& count) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > 7) return false;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p < '0' || *p > '9') return false;
    count = std::atoi(text);
    return count <= 1000000;
}

const char* const kWaitHelp =
    "  --wait SECONDS      when no card answers, keep polling for it this long\n"
    "                      (default 0: give up at once)\n";

// Parses the options of a card command; `withForm` adds the form options.
// Returns -1 to go on, else the exit status.
int ParseCardArgs(const char* command, bool withForm, void (*help)(), int argc, char** argv, CardArgs& args) {
    std::vector<option> options;
    if (withForm) {
        options = FormLongOptions();
        options.push_back({"verify", no_argument, nullptr, kVerifyOption});
        options.push_back({"repeat", required_argument, nullptr, kRepeatOption});
        options.push_back({"stop-on-error", no_argument, nullptr, kStopOnErrorOption});
        options.push_back({"log", required_argument, nullptr, kLogOption});
    } else if (std::strcmp(command, "dump") == 0) {
        options.push_back({"decode", no_argument, nullptr, kDecodeOption});
    }
    AddReaderLongOptions(options);
    options.push_back({"wait", required_argument, nullptr, kWaitOption});

    const auto take = [&](int c, const char* value, std::string& error) {
        if ((withForm && TakeFormOption(c, value, args.form, error)) || TakeReaderOption(c, value, args.reader, error))
            return true;
        switch (c) {
            case kWaitOption: {
                char* end = nullptr;
                args.waitSeconds = std::strtod(value, &end);
                if (end == value || *end != '\0' || !(args.waitSeconds >= 0) || args.waitSeconds > 86400)
                    error = "--wait wants a number of seconds, not " + Echo(value);
                return true;
            }
            case kVerifyOption:
                args.verify = true;
                return true;
            case kRepeatOption:
                if (!ParseCount(value, args.repeat))
                    error = std::string("--repeat wants a number of cards (0: until stopped), not '") + value + "'";
                return true;
            case kStopOnErrorOption:
                args.stopOnError = true;
                return true;
            case kLogOption:
                if (*value == '\0') error = "--log wants a file name";
                else
                    args.log = value;
                return true;
            case kDecodeOption:
                args.decode = true;
                return true;
            default:
                return false;
        }
    };
    if (int status = ParseCommandOptions(command, argc, argv, options, help, take); status >= 0) return status;
    if (std::string error; !ResolveTiming(args.reader, args.timing, error)) return UsageError(command, error);
    return -1;
}

// The reader, found as the dialog finds it, with the core on top.
class Session {
public:
    // `program` ("ictag write") names the command if a signal ends it.
    Session(const char* program, const CardArgs& args, CliOperator::Confirm confirm)
        : op_(confirm, args.form), core_(op_, port_, clock_, ResolvePorts(args.reader)) {
        ReleasePortOnStopSignals(port_, program);
        // Retry at the card prompt while --wait allows, counted from the
        // first time no card answered; the no-reader prompt is answered
        // Cancel, as `ictag scan` does.
        const auto waitMs = static_cast<std::uint64_t>(args.waitSeconds * 1000.0);
        op_.retry = [this, waitMs, deadline = std::uint64_t{0}](const std::string& text) mutable {
            if (text != kNoCardMessage) return false;
            if (deadline == 0) deadline = clock_.NowMs() + waitMs;
            return clock_.NowMs() < deadline;
        };
        core_.ResetForm();
        core_.SetLinkTiming(args.timing);
    }
    ~Session() {
        core_.ClosePort();
        ForgetStopRelease();
    }

    // Opens the trace when one was asked for; false (with its message
    // printed) when it cannot be written.
    bool StartTrace(const char* command, const CardArgs& args) {
        std::string error;
        if (!trace_.Open(args.reader, clock_, error)) {
            UsageError(command, error);
            return false;
        }
        core_.SetTrace(trace_.Trace());
        return true;
    }
    bool Connect() { return core_.ConnectReader(); }
    CliOperator& Op() { return op_; }
    DiroraCore& Core() { return core_; }

private:
    CSerialCom port_;
    SystemClock clock_;
    TraceFile trace_;
    CliOperator op_;
    DiroraCore core_;
};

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
        "                      lies on the reader; Ctrl-C ends the run after the current\n"
        "                      card, a second Ctrl-C stops at once\n"
        "  --stop-on-error     with --repeat: end the run at the first card not written\n"
        "  --log FILE          append one CSV line per card to FILE (a header line first\n"
        "                      when FILE is new): time, card, result (written, failed,\n"
        "                      not verified), failed block, verified (yes/no)\n"
        "\n"
        "reader:\n"
        "%s%s"
        "  -h, --help          this text\n"
        "\n"
        "exit status: 0 written; 1 form refused (a length rule, or a confirmation\n"
        "answered Cancel); 2 usage error, or a text that code page 932 cannot hold;\n"
        "3 no reader, no card, or a block the card did not take (the card then holds\n"
        "a partial write), or with --verify a card that reads back different or\n"
        "cannot be read back (not verified); with --repeat, 3 when a card was not\n"
        "written, 130 after a second Ctrl-C\n",
        FormOptionsHelp().c_str(), kReaderOptionsHelp, kWaitHelp);
}

void PrintDumpHelp() {
    std::printf(
        "usage: ictag dump [--decode] [--port DEVICE] [--trace FILE] [--fast [--fast-guard MS]] [--wait SECONDS]\n"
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
        kReaderOptionsHelp, kWaitHelp);
}

void PrintUidHelp() {
    std::printf(
        "usage: ictag uid [--port DEVICE] [--trace FILE] [--fast [--fast-guard MS]] [--wait SECONDS]\n"
        "\n"
        "Finds the reader and prints the ID of the card on it as 16 hexadecimal digits.\n"
        "\n"
        "%s%s"
        "\n"
        "exit status: 0 shown; 2 usage error; 3 no reader or no card\n",
        kReaderOptionsHelp, kWaitHelp);
}

// Prints what becomes of each card and keeps the log.
class StackReport : public StackListener {
public:
    StackReport(CliOperator& op, CardLog& log) : op_(op), log_(log) {}

    StopRequest Stop() override {
        const int signals = StopSignals();
        return signals >= 2 ? StopRequest::Now : signals == 1 ? StopRequest::AfterCard : StopRequest::None;
    }
    void WaitingForCard(int number, bool takeOffFirst) override {
        op_.progressPrefix = "card " + std::to_string(number) + ": ";
        op_.ShowStatus(takeOffFirst ? "take the card off, then lay the next one on the reader"
                                    : "lay a card on the reader");
    }
    void CardDone(int number, const WriteOutcome& outcome) override {
        std::string what = outcome.result == WriteOutcome::Result::Written       ? "written"
                           : outcome.result == WriteOutcome::Result::NotVerified ? "written, not verified"
                           : outcome.interrupted ? "stopped before block " + std::to_string(outcome.failedBlock)
                           : outcome.differs
                               ? "failed: block " + std::to_string(outcome.failedBlock) + " reads back different"
                               : "failed at block " + std::to_string(outcome.failedBlock);
        if (outcome.verified) what += ", verified";
        op_.ShowStatus("");
        std::printf("card %d %s %s\n", number, FormatReroId(outcome.reroId).c_str(), what.c_str());
        std::fflush(stdout);
        if (log_.IsOpen() && !log_.Append(outcome, std::time(nullptr)))
            std::fprintf(stderr, "ictag write: cannot write to the log\n");
    }

private:
    CliOperator& op_;
    CardLog& log_;
};

int RunWriteCards(Session& session, const CardArgs& args, CardLog& log) {
    StackOptions options;
    options.count = args.repeat;
    options.stopOnError = args.stopOnError;
    options.verify = args.verify;
    StackReport report(session.Op(), log);
    CountStopSignals();
    const StackSummary summary = session.Core().WriteCards(options, report);
    if (summary.refused) return kExitRefused;
    std::printf("cards: %d written, %d failed, %d not verified, %d skipped%s\n", summary.written, summary.failed,
                summary.notVerified, summary.skipped, summary.interrupted ? " (stopped)" : "");
    std::fflush(stdout);
    if (StopSignals() >= 2) return kExitInterrupted;
    return summary.failed + summary.notVerified > 0 ? kExitDevice : kExitOk;
}

}  // namespace

int RunWrite(int argc, char** argv) {
    CardArgs args;
    if (int status = ParseCardArgs("write", true, PrintWriteHelp, argc, argv, args); status >= 0) return status;

    CliOperator::Confirm confirm = CliOperator::ConfirmFor(args.form.yes);
    // A text that cannot go to a tag is refused before the reader is touched.
    {
        CliOperator check(confirm, args.form);
        TagForm scratch;
        ResetTagForm(scratch);
        OnBnClickedSendMail(check, scratch);
        if (!CollectForm(check, scratch)) return kExitUsage;
    }

    CardLog log;
    if (std::string error; !args.log.empty() && !log.Open(args.log, error)) return UsageError("write", error);

    Session session("ictag write", args, confirm);
    if (!session.StartTrace("write", args)) return kExitUsage;
    session.Core().OnBnClickedSendMail();
    if (!session.Connect()) return kExitDevice;

    if (args.repeat >= 0) return RunWriteCards(session, args, log);

    session.Core().SetVerifyAfterWrite(args.verify);
    WriteOutcome outcome = session.Core().OnBnClickedWrite();
    if (log.IsOpen() && outcome.result != WriteOutcome::Result::Cancelled &&
        outcome.result != WriteOutcome::Result::Refused && !log.Append(outcome, std::time(nullptr)))
        std::fprintf(stderr, "ictag write: cannot write to the log\n");
    switch (outcome.result) {
        case WriteOutcome::Result::Written:
            std::printf("written %d blocks to card %s%s\n", kTagBlockCount, FormatReroId(outcome.reroId).c_str(),
                        outcome.verified ? ", verified" : "");
            return std::fflush(stdout) == 0 ? kExitOk : kExitDevice;
        case WriteOutcome::Result::Refused:
            return kExitRefused;
        case WriteOutcome::Result::Cancelled:
        case WriteOutcome::Result::Failed:
        case WriteOutcome::Result::NotVerified:
            break;
    }
    return kExitDevice;
}

int RunDump(int argc, char** argv) {
    CardArgs args;
    if (int status = ParseCardArgs("dump", false, PrintDumpHelp, argc, argv, args); status >= 0) return status;
    Session session("ictag dump", args, CliOperator::Confirm::No);
    if (!session.StartTrace("dump", args)) return kExitUsage;
    if (!session.Connect()) return kExitDevice;
    CardDump dump;
    if (!session.Core().OnBnClickedReadTag(dump)) return kExitDevice;
    // The dump lines as the dialog shows them, ended by LF for a terminal.
    DecodedTag tag;
    const bool sound = DecodeTagImage(dump.memory, tag);
    const std::string text = args.decode ? FormatCardContent(dump.memory, "\n") : FormatTagDump(dump.memory, "\n");
    std::fputs(text.c_str(), stdout);
    return args.decode && !sound ? kExitDecodeFaults : kExitOk;
}

int RunUid(int argc, char** argv) {
    CardArgs args;
    if (int status = ParseCardArgs("uid", false, PrintUidHelp, argc, argv, args); status >= 0) return status;
    Session session("ictag uid", args, CliOperator::Confirm::No);
    if (!session.StartTrace("uid", args)) return kExitUsage;
    std::uint8_t reroId[8];
    if (!session.Connect() || !session.Core().OnBnClickedCheckUid(reroId)) return kExitDevice;
    std::printf("%s\n", FormatReroId(reroId).c_str());
    return kExitOk;
}

}  // namespace ictag::cli
