/*
 * Parses the command line of the card commands and holds the reader session they run in.
 * ParseCardArgs builds the option table from the command's flags, offers each option to the form,
 * the reader and then its own switch, and checks combinations once all are read. A Session ties
 * the link's line and clock to the operator and the core; Open must then succeed before a card
 * command is run, and the destructor closes the port. ParseCardArgs and Open both return -1 to go
 * on, else the exit status.
 */
#include "cli/CardSession.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "cli/Command.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "platform/DecimalText.h"
#include "platform/StopSignals.h"
#include "reader/PortList.h"
#include "rero/ReroIdentification.h"

namespace ictag::cli {
namespace {

// The codes start at 0x100, above the value of any single character, so none can be taken for a
// short option's letter.
enum CardOption {
    kWaitOption = 0x100,
    kVerifyOption,
    kRepeatOption,
    kStopOnErrorOption,
    kLogOption,
    kDecodeOption,
    kRecordsOption,
    kRecordsStartOption,
};

// Strict decimal 0..1000000, of at most 7 digits.
bool ParseCount(const char* text, int& count) {
    unsigned n = 0;
    // On refusal count keeps its former value; on success n is at most 1000000, so the cast to int
    // cannot overflow.
    if (text == nullptr || !ParseDecimal(text, 1000000, n, 7)) return false;
    count = static_cast<int>(n);
    return true;
}

}  // namespace

const char* const kWaitHelp =
    "  --wait SECONDS      when no card answers, keep polling for it this long\n"
    "                      (default 0: give up at once)\n";

int ParseCardArgs(const CardCommand& command, int argc, char** argv, CardArgs& args) {
    const bool write = (command.options & kWriteOptions) != 0;
    std::vector<option> options;
    if (write) {
        // This assignment replaces the whole table, so it has to come before anything is added.
        options = FormLongOptions();
        options.push_back({"verify", no_argument, nullptr, kVerifyOption});
        options.push_back({"repeat", required_argument, nullptr, kRepeatOption});
        options.push_back({"stop-on-error", no_argument, nullptr, kStopOnErrorOption});
        options.push_back({"log", required_argument, nullptr, kLogOption});
        options.push_back({"records", required_argument, nullptr, kRecordsOption});
        options.push_back({"records-start", required_argument, nullptr, kRecordsStartOption});
    }
    if ((command.options & kDecodeOptions) != 0) options.push_back({"decode", no_argument, nullptr, kDecodeOption});
    AddReaderLongOptions(options);
    if ((command.options & kWaitOptions) != 0) options.push_back({"wait", required_argument, nullptr, kWaitOption});

    // Returns true when the option is known here, even if its value is bad; the bad value is told
    // through error. False means that nobody took the option.
    const auto take = [&](int c, const char* value, std::string& error) {
        // Form options are tried for the write command only; for the others the && skips the call
        // and args.form stays as it was.
        if ((write && TakeFormOption(c, value, args.form, error)) || TakeReaderOption(c, value, args.reader, error))
            return true;
        switch (c) {
            case kWaitOption: {
                char* end = nullptr;
                args.waitSeconds = std::strtod(value, &end);
                // Refuses text without a number, a tail as in "5s", negative values and more than
                // 86400 seconds, a day. The negated >= also catches NaN, for which every
                // comparison is false.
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
            case kRecordsOption:
                if (*value == '\0') error = "--records wants a file name";
                else
                    args.records = value;
                return true;
            case kRecordsStartOption:
                // ParseCount accepts 0, but rows count from 1. Refusing it here leaves 0 free to
                // mean that the option was not given, as the check after parsing relies on.
                if (!ParseCount(value, args.recordsStart) || args.recordsStart == 0)
                    error = "--records-start wants a row number (1: the first after the header), not " + Echo(value);
                return true;
            case kDecodeOption:
                args.decode = true;
                return true;
            default:
                return false;
        }
    };
    const char* name = command.Name();
    if (int status = ParseCommandOptions(name, argc, argv, options, command.help, take); status >= 0) return status;
    // 0 is a real value of repeat (until stopped), so only a negative one stands for an option not
    // given.
    if (!args.records.empty() && args.repeat >= 0)
        return UsageError(name, "--records and --repeat do not go together: the rows are the cards");
    if (args.recordsStart > 0 && args.records.empty()) return UsageError(name, "--records-start goes with --records");
    // Resolved after the whole line is parsed, so the order in which the reader options were typed
    // does not matter.
    if (std::string error; !ResolveTiming(args.reader, args.timing, error)) return UsageError(name, error);
    return -1;
}

Session::Session(const CardCommand& command, const CardArgs& args, CliOperator::Confirm confirm, const ReaderLink& link)
    : command_(command),
      port_(link.line),
      clock_(link.clock),
      op_(confirm, args.form),
      core_(op_, port_, clock_, ResolvePorts(args.reader)) {
    if (link.releaseOnStop != nullptr) link.releaseOnStop(port_, command.program);
    // Retry at the card prompt while --wait allows, counted from the first
    // time no card answered; the no-reader prompt is answered Cancel.
    const auto waitMs = static_cast<std::uint64_t>(args.waitSeconds * 1000.0);
    // The deadline lives in the lambda itself, hence mutable, and is set once: with --wait 5 the
    // first unanswered prompt starts 5000 ms, and later prompts use up the same span instead of
    // starting a new one. The lambda holds this, so the Session must stay where it was built.
    op_.retry = [this, waitMs, deadline = std::optional<Deadline>()](const std::string& text) mutable {
        if (text != kNoCardMessage) return false;
        if (!deadline) deadline.emplace(clock_, waitMs);
        return !deadline->Passed();
    };
    core_.ResetForm();
    core_.SetLinkTiming(args.timing);
}

Session::~Session() {
    // Both calls run before the members are destroyed, so port_ still exists while it is closed
    // and its release on a stop signal is dropped.
    core_.ClosePort();
    ForgetStopRelease();
}

int Session::Open(const CardArgs& args) {
    // A trace that cannot be written later is said once; the command's
    // result does not depend on it.
    const auto warn = [program = command_.program](const std::string& warning) {
        std::fprintf(stderr, "%s: warning: %s\n", program, warning.c_str());
        std::fflush(stderr);
    };
    // Opened before the reader is touched, so a trace file that cannot be opened ends the command
    // as a usage error, and the core has its trace before it connects.
    if (std::string error; !trace_.Open(TracePath(args.reader), clock_, error, warn))
        return UsageError(command_.Name(), error);
    core_.SetTrace(trace_.Trace());
    // The ports count as named by the option or by the environment variable; the variable counts
    // even when it is set to an empty text, since only its presence is tested.
    core_.SetPortsNamed(!args.reader.port.empty() || std::getenv(kPortsEnvironment) != nullptr);
    return core_.ConnectReader() ? -1 : kExitDevice;
}

}  // namespace ictag::cli
