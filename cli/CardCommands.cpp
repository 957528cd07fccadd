// `ictag write`, `ictag dump` and `ictag uid`: the dialog's card commands on
// the command line. Each finds the reader as the dialog does at start, then
// runs the same core command as the dialog's button.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <set>
#include <string>
#include <utility>

#include "cli/CardSession.h"
#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/FormOptions.h"
#include "cli/Output.h"
#include "cli/ReaderOptions.h"
#include "cli/ReadersWrite.h"
#include "cli/RunTexts.h"
#include "cli/Signals.h"
#include "cli/Usage.h"
#include "platform/ControlIds.h"
#include "platform/ProcessId.h"
#include "platform/ShownText.h"
#include "platform/StopSignals.h"
#include "rero/CardLog.h"
#include "rero/DiroraCore.h"
#include "rero/Journal.h"
#include "rero/Records.h"
#include "rero/RecordsText.h"
#include "rero/ReroIdentification.h"
#include "tag/Keywords.h"
#include "tag/TagDecode.h"
#include "tag/TagDump.h"

namespace ictag::cli {
namespace {

// The other stops that end a run at once, as the platform has them: there
// is no SIGTERM to catch on Windows, and closing the console is its hang-up.
#ifdef _WIN32
constexpr const char* kOtherStopsHelp = "129 when the console is closed, or at log-off or shutdown";
#else
constexpr const char* kOtherStopsHelp = "143, 129 after SIGTERM, SIGHUP";
#endif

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
        "  --records FILE      write one row of FILE per card, in order: a CSV file (UTF-8,\n"
        "                      code page 932 or UTF-16) whose header names its columns;\n"
        "                      a column named as a form option (url, popup, ...) fills\n"
        "                      it, an option without a column takes its value from here,\n"
        "                      any text may name a column in braces ({No}; {{ and }} for\n"
        "                      braces); empty lines are skipped; every row is checked\n"
        "                      and a preview printed before the reader is touched, then\n"
        "                      asked (--yes answers; without a terminal it is refused)\n"
        "  --records-start N   with --records: begin at row N (1: the first after the\n"
        "                      header; empty lines are not counted)\n"
        "  --again             with --records and --log: begin at row 1, whatever the log\n"
        "                      holds (without it a run goes on after the rows written)\n"
        "  --overwrite         with --records: write a card that holds a row of another list\n"
        "  --key COLUMN        with --records: the column whose value names a row in the\n"
        "                      journal (default: the first column that is no form option)\n"
        "  --stop-on-error     with --repeat or --records: end the run at the first card\n"
        "                      not written\n"
        "  --log FILE          the journal: a CSV line to FILE when each card's write\n"
        "                      begins and when it ends (a header first when FILE is new);\n"
        "                      with --records the run goes on after the rows written, and\n"
        "                      a card that holds a row of the list gets no other\n"
        "Ctrl-C ends a run after the current card, a second Ctrl-C stops at once.\n"
        "\n"
        "several readers (with --repeat or --records):\n"
        "  --port DEVICE ...   given more than once: write the run with all these\n"
        "                      readers at once, each taking the next row (or card of\n"
        "                      --repeat N, N in all) when a card is laid on it\n"
        "  --readers all       the same with every reader found on COM1 to COM31\n"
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
        "Ctrl-C (%s)\n",
        FormOptionsHelp().c_str(), kReaderOptionsHelp, kWaitHelp, kOtherStopsHelp);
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
    CardLogEntry entry = AttemptLogEntry(std::time(nullptr), runId, core.Data().reader.customerId, 0, outcome);
    entry.reader = core.Reader().device;
    std::string error;
    if (log.Append(entry, error)) return true;
    std::fprintf(stderr, "ictag write: %s\n", error.c_str());
    return false;
}

// Prints what becomes of each card, and hears the stop signals.
class StackReport : public StackListener {
public:
    explicit StackReport(CliOperator& op) : op_(op) {}

    // Until the first card is awaited (the images are built, a confirmation
    // may be asked on the terminal) a stop signal ends the command at once.
    // Standard output that cannot take a card's line ends the run before
    // the next card, as a first Ctrl-C would.
    StopRequest Stop() override {
        const StopRequest asked = stops_ != nullptr ? stops_->Level() : StopRequest::None;
        return asked == StopRequest::None && outputLost_ ? StopRequest::AfterCard : asked;
    }
    void StopHeard(StopRequest request, bool writing) override {
        // main() says why standard output ended the run.
        if (outputLost_ && request == StopRequest::AfterCard && LastStopSignal() == 0) return;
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
        op_.ShowStatus(takeOffFirst ? kTakeOffStatus : kLayCardStatus);
    }
    void Resuming(int held, int rows, int next) override {
        std::FILE* out = OutputStream();
        std::fprintf(out, "resuming: %d of %d rows written; next row %d\n", held, rows, next);
        std::fflush(out);
    }
    void HoldsRow(const ReroId& reroId, const CardsOfJournal::Card& held) override {
        op_.ShowStatus("");
        std::fprintf(stderr, "%s\n", HoldsRowText(FormatReroId(reroId), held).c_str());
        std::fflush(stderr);
        op_.ShowStatus("take the card off, then lay the next one on the reader");
    }
    bool OverwriteOtherList(const ReroId& reroId, const CardsOfJournal::Card& held) override {
        op_.ShowStatus("");
        std::fprintf(stderr, "%s\n", HoldsOtherListText(FormatReroId(reroId), held).c_str());
        std::fflush(stderr);
        op_.ShowStatus("take the card off, then lay the next one on the reader");
        return false;
    }
    void AlreadyWritten(const ReroId& reroId) override {
        op_.ShowStatus("");
        std::fprintf(stderr, "%s（カードID %s）\n", kAlreadyWrittenMessage, FormatReroId(reroId).c_str());
        std::fflush(stderr);
        op_.ShowStatus(kTakeOffStatus);
    }
    void CardDone(const RunSlot& slot, const WriteOutcome& outcome, bool retry) override {
        op_.ShowStatus("");
        if (!StandardOutputLost()) {
            std::printf("%s %s %s\n", SlotName(slot).c_str(), FormatReroId(outcome.reroId).c_str(),
                        AttemptText(outcome, retry).c_str());
            std::fflush(stdout);
        }
        outputLost_ = StandardOutputLost();
        if (const std::string problem = AttemptProblem(outcome); !problem.empty())
            std::fprintf(stderr, "%s\n", problem.c_str());
        std::fflush(stderr);
    }

    void ReaderGone(const std::string& customerId) override {
        op_.ShowStatus("");
        std::fprintf(stderr, "%s\n", ReaderGoneLine(customerId).c_str());
        std::fflush(stderr);
    }
    bool KeepLookingForReader() override { return true; }

private:
    CliOperator& op_;
    const StopRequests* stops_ = nullptr;
    RunSlot waitingFor_;
    bool outputLost_ = false;
};

// On standard output, or on standard error when that is lost (closed, or
// blocked after a stop signal).
void PrintSummary(const StackSummary& summary, const StackOptions& options) {
    std::FILE* out = OutputStream();
    std::fprintf(out, "%s\n", SummaryLine(summary, options.count == 0 && options.records == nullptr).c_str());
    std::fflush(out);
}

void PrintRefusal(const std::string& file, const RecordRefusal& refusal) {
    std::fprintf(stderr, "%s\n", RefusedRowLine(file, refusal).c_str());
}

// Each row's key: the cells of the column --key names, else of the first
// column that fills no form field; none without such a column. false, with
// `error`, when --key names no column of the list.
bool RowKeys(const Records& records, const std::string& key, std::vector<std::string>& keys, std::string& error) {
    int column = -1;
    if (!key.empty()) {
        column = records.ColumnNamed(key);
        if (column < 0) {
            error = "--key " + Echo(key) + ": " +
                    (column == -2 ? "two columns of the list have that name" : "the list has no such column");
            return false;
        }
    } else {
        for (std::size_t i = 0; i < records.columns.size() && column < 0; ++i)
            if (records.columns[i].field == nullptr) column = static_cast<int>(i);
    }
    keys.clear();
    if (column < 0) return true;
    for (int row = 1; row <= records.Count(); ++row) keys.push_back(records.Cell(row, column));
    return true;
}

// Asks whether to write the list as its preview shows it: --yes answers,
// a terminal is asked, anything else refuses. true to write.
bool ConfirmRows(CliOperator::Confirm confirm, int rows) {
    if (confirm == CliOperator::Confirm::Yes) return true;
    if (confirm == CliOperator::Confirm::No) {
        std::fprintf(stderr,
                     "ictag write: nothing was written: standard input is no terminal to ask on (--yes writes "
                     "the list without asking)\n");
        return false;
    }
    std::fprintf(stderr, "write %d row%s? [y/N] ", rows, rows == 1 ? "" : "s");
    std::fflush(stderr);
    std::string line;
    std::getline(std::cin, line);
    if (line == "y" || line == "Y" || line == "yes") return true;
    std::fprintf(stderr, "ictag write: nothing was written\n");
    return false;
}

// A records file read and checked before the reader is touched: its
// encoding and CSV, the columns its texts name, and every row from the
// first on (numbers, switches, characters, the length rules), every
// refused row named at once; then its preview, and the question. -1 to go
// on, else the exit status, said.
int LoadRecords(const CardArgs& args, CliOperator::Confirm confirm, Records& records, ListId& list,
                std::vector<std::string>& keys) {
    const std::string file = ShownText(args.records);
    std::string text;
    ListError error;
    if (!ReadTextFile(args.records, kMaxRecordsBytes, text, error)) {
        std::fprintf(stderr, "ictag write: %s\n", error.english.c_str());
        return kExitUsage;
    }
    if (!ParseRecords(text, records, error)) {
        std::fprintf(stderr, "ictag write: %s: %s\n", file.c_str(), error.english.c_str());
        return kExitUsage;
    }
    list = ListIdOf(args.records, text);
    if (std::string keyError; !RowKeys(records, args.key, keys, keyError)) return UsageError("write", keyError);
    const int first = args.recordsStart > 0 ? args.recordsStart : 1;
    if (first > records.Count()) {
        std::fprintf(stderr, "ictag write: --records-start %d: %s has %d row%s\n", first, file.c_str(), records.Count(),
                     records.Count() == 1 ? "" : "s");
        return kExitUsage;
    }
    CliOperator check(confirm, args.form);
    const RecordsCheck checked = CheckRecords(check, records, first);
    if (checked.formRefused) {
        std::fprintf(stderr, "ictag write: %s; nothing was written\n", checked.formError.english.c_str());
        return kExitUsage;
    }
    if (!checked.refused.empty()) {
        const std::size_t n = checked.refused.size();
        std::fprintf(stderr,
                     "ictag write: %s: %zu row%s cannot be written (rows as a spreadsheet numbers them, the header "
                     "is row 1); nothing was written\n",
                     file.c_str(), n, n == 1 ? "" : "s");
        bool onlyRules = true;
        for (const RecordRefusal& r : checked.refused) onlyRules = onlyRules && r.kind == RecordRefusal::Kind::Rule;
        std::string lines = RefusalLines(checked.refused, Language::English);
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find('\n', at);
            std::fprintf(stderr, "  %s\n", lines.substr(at, end - at).c_str());
            at = end + 1;
        }
        return onlyRules ? kExitRefused : kExitUsage;
    }
    std::fprintf(stderr, "%s: %s", file.c_str(), PreviewText(records, checked, first, Language::English).c_str());
    std::fflush(stderr);
    return ConfirmRows(confirm, records.Count() - first + 1) ? -1 : kExitRefused;
}

// The rows of `list` whose write on a card was cut off, each with that
// card: said before the run, which gives each its row again.
void PrintCutOffRows(CardsOfJournal& cards, const ListId& list, int first) {
    const std::set<int> held = cards.RowsHeld(list.sha256);
    for (const auto& [row, card] : cards.PartialRows(list.sha256)) {
        if (row < first || held.count(row) != 0) continue;
        std::printf("row %d was not written whole on card %s; laid again, that card gets row %d again\n", row,
                    card.c_str(), row);
    }
    std::fflush(stdout);
}

int RunWriteCards(Session& session, const CardArgs& args, const Records* records, CardLog& log,
                  const std::string& runId, const ListId& list, CardsOfJournal& cards,
                  const std::vector<std::string>& keys) {
    StackOptions options = WriteRunOptions(args, records, log, runId, list, cards, keys);
    options.log = log.IsOpen() ? &log : nullptr;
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
    ListId list;
    std::vector<std::string> keys;
    const bool many = args.repeat >= 0 || !args.records.empty();
    if (!args.records.empty()) {
        if (int status = LoadRecords(args, confirm, records, list, keys); status >= 0) return status;
    } else {
        CliOperator check(confirm, args.form);
        TagForm scratch;
        if (!CollectFormOptions(check, scratch)) return kExitUsage;
        // What looks like a keyword but stays as typed is told; it stops nothing.
        for (const std::string& w : KeywordWarnings(scratch))
            std::fprintf(stderr, "ictag write: warning: %s\n", w.c_str());
        // A column's name in braces is a cell only with --records.
        for (int id : {IDC_URL, IDC_POPUP, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY}) {
            if (id != IDC_URL && id != IDC_POPUP && scratch.mailEnabled != 1) continue;
            for (const std::string& name : ColumnNamesIn(check.GetControlText(id)))
                std::fprintf(stderr,
                             "ictag write: warning: {%s} names a column of a list; without --records it is "
                             "written as typed\n",
                             ShownText(name).c_str());
        }
        std::fflush(stderr);
    }

    CardLog log;
    CardsOfJournal cards;
    if (!args.log.empty()) {
        std::string error;
        if (!log.Open(args.log, error)) {
            // Held by another program: a state of the machine to fix, not a usage error.
            if (!log.Held()) return UsageError(kWrite.Name(), error);
            std::fprintf(stderr, "ictag write: %s\n", error.c_str());
            return kExitDevice;
        }
        if (!log.Notice().empty()) std::fprintf(stderr, "ictag write: %s\n", log.Notice().c_str());
        // What the journal knows of the cards, for the rows written before.
        std::vector<JournalLine> lines;
        if (log.IsFile() && !ReadJournal(log.Name(), lines, error)) return UsageError(kWrite.Name(), error);
        cards.NoteAll(lines);
    }
    const std::string runId = MakeRunId(std::time(nullptr), CurrentProcessId());
    // A list whose every row is on a card by the journal: nothing to do.
    if (!args.records.empty() && log.IsOpen() && !args.again && args.recordsStart == 0 &&
        static_cast<int>(cards.RowsHeld(list.sha256).size()) >= records.Count()) {
        std::printf("all %d rows of %s are written by %s; nothing was written (--again writes them again)\n",
                    records.Count(), ShownText(list.name).c_str(), ShownText(log.Name()).c_str());
        return kExitOk;
    }

    // Many cards: the one thing that saves the most time is said first.
    if (many && !args.timing.fast)
        std::fprintf(stderr, "hint: --fast writes a card in about a third of the time on most readers\n");
    std::fflush(stderr);  // said before the scan starts, on Windows too (cli/win32/ProcessArguments.cpp)

    if (!args.records.empty()) PrintCutOffRows(cards, list, args.recordsStart > 0 ? args.recordsStart : 1);
    if (args.allReaders || args.reader.ports.size() > 1) {
        return RunWriteOnReaders(kWrite, args, confirm, args.records.empty() ? nullptr : &records, log, runId, link,
                                 list, cards, keys);
    }

    Session session(kWrite, args, confirm, link);
    session.Core().OnBnClickedSendMail();
    if (int status = session.Open(args); status >= 0) return status;

    if (many)
        return RunWriteCards(session, args, args.records.empty() ? nullptr : &records, log, runId, list, cards, keys);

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
