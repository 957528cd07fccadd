// `ictag write`, `ictag dump` and `ictag uid`: the dialog's card commands on
// the command line. Each finds the reader as the dialog does at start, then
// runs the same core command as the dialog's button.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/FormOptions.h"
#include "cli/ReaderOptions.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "platform/StopSignals.h"
#include "platform/ControlIds.h"
#include "reader/Clock.h"
#include "reader/SerialCom.h"
#include "rero/DiroraCore.h"
#include "rero/ReroIdentification.h"
#include "tag/CollectForm.h"

namespace ictag::cli {
namespace {

enum CardOption { kHelpOption = 'h', kWaitOption = 0x100 };

struct CardArgs {
    ReaderOptions reader;
    FormOptions form;
    double waitSeconds = 0;
    LinkTiming timing;
};

const char* const kWaitHelp =
    "  --wait SECONDS      when no card answers, keep polling for it this long\n"
    "                      (default 0: give up at once)\n";

// Parses the options of a card command; `withForm` adds the form options.
// Returns -1 to go on, else the exit status.
int ParseCardArgs(const char* command, bool withForm, void (*help)(), int argc, char** argv, CardArgs& args) {
    std::vector<option> options;
    if (withForm) options = FormLongOptions();
    AddReaderLongOptions(options);
    options.push_back({"wait", required_argument, nullptr, kWaitOption});
    options.push_back({"help", no_argument, nullptr, kHelpOption});
    options.push_back({nullptr, 0, nullptr, 0});

    optind = 0;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, ":h", options.data(), nullptr)) != -1) {
        std::string error;
        if ((withForm && TakeFormOption(c, optarg, args.form, error)) || TakeReaderOption(c, optarg, args.reader, error)) {
            if (!error.empty()) return UsageError(command, error);
            continue;
        }
        switch (c) {
            case kWaitOption: {
                char* end = nullptr;
                args.waitSeconds = std::strtod(optarg, &end);
                if (end == optarg || *end != '\0' || !(args.waitSeconds >= 0) || args.waitSeconds > 86400)
                    return UsageError(command, "--wait wants a number of seconds, not " + Echo(optarg));
                break;
            }
            case kHelpOption:
                help();
                return kExitOk;
            default:
                return GetoptUsageError(command, c, argv);
        }
    }
    if (optind < argc) return UsageError(command, "unexpected argument " + Echo(argv[optind]));
    if (std::string error; !ResolveTiming(args.reader, args.timing, error)) return UsageError(command, error);
    return -1;
}

// The reader, found as the dialog finds it, with the core on top.
class Session {
public:
    // `program` ("ictag write") names the command if a signal ends it.
    Session(const char* program, const CardArgs& args, CliOperator::Confirm confirm)
        : op_(confirm), core_(op_, port_, clock_, ResolvePorts(args.reader)) {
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
        "reader:\n"
        "%s%s"
        "  -h, --help          this text\n"
        "\n"
        "exit status: 0 written; 1 form refused (a length rule, or a confirmation\n"
        "answered Cancel); 2 usage error, or a text that code page 932 cannot hold;\n"
        "3 no reader, no card, or a block the card did not take (the card then holds\n"
        "a partial write)\n",
        FormOptionsHelp(), kReaderOptionsHelp, kWaitHelp);
}

void PrintDumpHelp() {
    std::printf(
        "usage: ictag dump [--port DEVICE] [--trace FILE] [--fast [--fast-guard MS]] [--wait SECONDS]\n"
        "\n"
        "Finds the reader, identifies the card on it and prints its 256 bytes as 16\n"
        "lines: 32 hexadecimal digits, two spaces, the bytes as characters.\n"
        "\n"
        "%s%s"
        "\n"
        "exit status: 0 dumped; 2 usage error; 3 no reader, no card, or a read that\n"
        "failed three times (\"Retry Limit Exceed\")\n",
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

int RunWrite(int argc, char** argv) {
    CardArgs args;
    if (int status = ParseCardArgs("write", true, PrintWriteHelp, argc, argv, args); status >= 0) return status;

    CliOperator::Confirm confirm = CliOperator::ConfirmFor(args.form.yes);
    // A text that cannot go to a tag is refused before the reader is touched.
    {
        CliOperator check(confirm);
        ApplyFormOptions(args.form, check);
        TagForm scratch;
        ResetTagForm(scratch);
        OnBnClickedSendMail(check, scratch);
        if (!CollectForm(check, scratch)) return kExitUsage;
    }

    Session session("ictag write", args, confirm);
    if (!session.StartTrace("write", args)) return kExitUsage;
    ApplyFormOptions(args.form, session.Op());
    session.Core().OnBnClickedSendMail();
    if (!session.Connect()) return kExitDevice;

    WriteOutcome outcome = session.Core().OnBnClickedWrite();
    switch (outcome.result) {
        case WriteOutcome::Result::Written:
            std::printf("written 64 blocks to card %s\n", FormatReroId(outcome.reroId).c_str());
            return kExitOk;
        case WriteOutcome::Result::Refused:
            return kExitRefused;
        case WriteOutcome::Result::Cancelled:
        case WriteOutcome::Result::Failed:
            break;
    }
    return kExitDevice;
}

int RunDump(int argc, char** argv) {
    CardArgs args;
    if (int status = ParseCardArgs("dump", false, PrintDumpHelp, argc, argv, args); status >= 0) return status;
    Session session("ictag dump", args, CliOperator::Confirm::No);
    if (!session.StartTrace("dump", args)) return kExitUsage;
    if (!session.Connect() || !session.Core().OnBnClickedReadTag()) return kExitDevice;
    // The dialog's dump text ends its lines with CR LF; a terminal wants LF.
    std::string text = session.Op().GetControlText(IDC_DUMP_TEXT);
    std::string out;
    for (char ch : text)
        if (ch != '\r') out += ch;
    std::fputs(out.c_str(), stdout);
    return kExitOk;
}

int RunUid(int argc, char** argv) {
    CardArgs args;
    if (int status = ParseCardArgs("uid", false, PrintUidHelp, argc, argv, args); status >= 0) return status;
    Session session("ictag uid", args, CliOperator::Confirm::No);
    if (!session.StartTrace("uid", args)) return kExitUsage;
    if (!session.Connect() || !session.Core().OnBnClickedCheckUid()) return kExitDevice;
    std::printf("%s\n", session.Op().GetControlText(IDC_UID_TEXT).c_str());
    return kExitOk;
}

const CommandRegistration kWrite({"write", "write a form to the card on the reader", RunWrite});
const CommandRegistration kDump({"dump", "print the 256 bytes of the card on the reader", RunDump});
const CommandRegistration kUid({"uid", "print the ID of the card on the reader", RunUid});

}  // namespace
}  // namespace ictag::cli
