#include "cli/ReadersWrite.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "cli/Output.h"
#include "cli/ReaderBoard.h"
#include "cli/RunTexts.h"
#include "cli/Signals.h"
#include "cli/Terminal.h"
#include "reader/PortList.h"
#include "rero/DiroraState.h"
#include "rero/Journal.h"
#include "rero/ReroIdentification.h"
#include "rero/RowQueue.h"
#include "tag/CollectForm.h"

namespace ictag::cli {
namespace {

constexpr const char* kPrefix = "ictag write: ";

// What the readers' threads share besides the queue and the journal: how
// each card's last attempt ended, whichever reader made it, and what the
// run says once for all of them.
class RunShared {
public:
    void NoteCard(const ReroId& id, bool good) {
        const std::lock_guard<std::mutex> lock(mutex_);
        lastGood_[CardKey(id)] = good;
    }
    // Cards whose last attempt in the run failed: they hold a partial write.
    int LeftFailed() {
        const std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const auto& [key, good] : lastGood_) n += !good;
        return n;
    }
    // true the first time only.
    bool First(std::atomic<bool>& said) { return !said.exchange(true); }

    std::atomic<bool> stopAfterCardSaid{false};

private:
    std::mutex mutex_;
    std::map<std::uint64_t, bool> lastGood_;
};

// One reader of the run: its port, its own line, core and operator, and
// what it did.
struct Reader {
    std::size_t index = 0;
    std::string port;
    ReaderLine line;
    std::unique_ptr<Session> session;
    int openStatus = -1;  // -1: found
    std::string name;     // "/dev/ttyUSB0 1234": its port and customer ID
    // Where it says what it says; its line on the board.
    ReaderBoard* board = nullptr;
    std::size_t boardLine = 0;
    // While set, what the operator says is not printed: discovery on a
    // port that --readers all tries, and the images built again before the
    // first card (their confirmations were said in the check).
    std::atomic<bool> quiet{false};
    StackSummary summary;

    // `line` said as this reader's: "ictag write: " lines get the name after
    // the program's, others before them.
    std::string Own(const std::string& line) const {
        const std::string who = name.empty() ? port : name;
        if (line.rfind(kPrefix, 0) == 0) return kPrefix + who + ": " + line.substr(std::string(kPrefix).size());
        return who + ": " + line;
    }
    void Say(std::FILE* stream, const std::string& line) {
        if (!quiet) board->Print(stream, Own(line));
    }
    void Status(const std::string& text) { board->SetLine(boardLine, text.empty() ? name : name + ": " + text); }
};

// Prints what becomes of each card of one reader, and hears the stop
// requests, which every reader shares.
class ReaderReport : public StackListener {
public:
    ReaderReport(Reader& reader, const StopRequests& stops, RunShared& shared)
        : reader_(reader), stops_(stops), shared_(shared) {}

    StopRequest Stop() override { return stops_.Level(); }
    void StopHeard(StopRequest request, bool writing) override {
        if (!writing) {
            reader_.Status("");
            reader_.Say(stderr, std::string(kPrefix) + "カードを待つ間に停止しました");
        } else if (request == StopRequest::AfterCard && shared_.First(shared_.stopAfterCardSaid)) {
            reader_.board->Print(stderr, std::string(kPrefix) + kStoppingAfterCardMessage +
                                             "（もう一度 Ctrl-C を押すとすぐに停止します）");
        }
    }
    void WaitingForCard(const RunSlot& /*slot*/, bool takeOffFirst) override {
        reader_.quiet = false;
        Op().progressPrefix.clear();
        reader_.Status(takeOffFirst ? kTakeOffStatus : kLayCardStatus);
    }
    void HoldsRow(const ReroId& reroId, const CardsOfJournal::Card& held) override {
        reader_.Say(stderr, HoldsRowText(FormatReroId(reroId), held));
        reader_.Status(kTakeOffStatus);
    }
    bool OverwriteOtherList(const ReroId& reroId, const CardsOfJournal::Card& held) override {
        reader_.Say(stderr, HoldsOtherListText(FormatReroId(reroId), held));
        reader_.Status(kTakeOffStatus);
        return false;
    }
    void AlreadyWritten(const ReroId& reroId) override {
        reader_.Say(stderr, std::string(kAlreadyWrittenMessage) + "（カードID " + FormatReroId(reroId) + "）");
        reader_.Status(kTakeOffStatus);
    }
    void CardStarted(const RunSlot& slot, const ReroId& reroId, bool /*retry*/) override {
        Op().progressPrefix = SlotName(slot) + " " + FormatReroId(reroId) + " ";
        reader_.Status(Op().progressPrefix + "block 0/64");
    }
    void CardDone(const RunSlot& slot, const WriteOutcome& outcome, bool retry) override {
        shared_.NoteCard(outcome.reroId, outcome.result == WriteOutcome::Result::Written);
        Op().progressPrefix.clear();
        reader_.Say(stdout, SlotName(slot) + " " + FormatReroId(outcome.reroId) + " " + AttemptText(outcome, retry));
        if (const std::string problem = AttemptProblem(outcome); !problem.empty()) reader_.Say(stderr, problem);
    }
    void ReaderGone(const std::string& customerId) override {
        reader_.Say(stderr, ReaderGoneLine(customerId));
        reader_.Status("looking for the reader");
    }
    bool KeepLookingForReader() override { return true; }

private:
    CliOperator& Op() { return reader_.session->Op(); }

    Reader& reader_;
    const StopRequests& stops_;
    RunShared& shared_;
};

// The ports to look for readers on: every --port, or with --readers all
// every port of COM1 to COM31.
std::vector<std::string> ReaderPorts(const CardArgs& args) {
    if (!args.allReaders) return args.reader.ports;
    std::vector<std::string> ports;
    for (const std::string& port : PortsFromEnvironmentOrMachine())
        if (!port.empty()) ports.push_back(port);
    return ports;
}

// The trace of the reader on `port`: the trace file's name and the port's
// last part, "trace.txt.ttyUSB0"; "" without a trace.
std::string ReaderTrace(const CardArgs& args, const std::string& port) {
    const char* trace = TracePath(args.reader);
    if (trace == nullptr || *trace == '\0') return "";
    const std::size_t slash = port.find_last_of("/\\");
    return std::string(trace) + "." + (slash == std::string::npos ? port : port.substr(slash + 1));
}

// Every image the readers will build, built once here for each customer ID
// found, with the confirmations asked as a run on one reader asks them: -1
// to go on (the readers then build them again, the confirmations answered
// OK), else the exit status, said.
int CheckImages(const CardArgs& args, CliOperator::Confirm confirm, const Records* records,
                const std::vector<Reader*>& readers) {
    std::set<std::string> checked;
    for (const Reader* reader : readers) {
        const CustomerId& id = reader->session->Core().Data().reader.customerId;
        if (!checked.insert(FormatCustomerId(id).digits).second) continue;
        CliOperator check(confirm, args.form);
        if (records != nullptr) {
            std::vector<RecordImage> images;
            RecordRefusal refusal;
            if (BuildRecordImages(check, id, *records, args.recordsStart > 0 ? args.recordsStart : 1, images, refusal))
                continue;
            std::fprintf(stderr, "%s\n", RefusedRowLine(args.records, refusal).c_str());
            return refusal.kind == RecordRefusal::Kind::Value || refusal.kind == RecordRefusal::Kind::Cp932
                       ? kExitUsage
                       : kExitRefused;
        }
        DiroraState state;
        ResetTagForm(state.form);
        OnBnClickedSendMail(check, state.form);
        state.reader.customerId = id;
        std::uint8_t image[kTagImageSize];
        if (BuildFormImage(check, state, image) == 0) return kExitRefused;
    }
    return -1;
}

// "/dev/ttyUSB0 1234: 10 written, 1 failed attempts, 1 retried, 0 not verified (reader lost)"
std::string ReaderSummaryLine(const Reader& reader) {
    const StackSummary& s = reader.summary;
    std::string line = reader.name + ": " + std::to_string(s.written) + " written, " + std::to_string(s.failed) +
                       " failed attempts, " + std::to_string(s.retried) + " retried, " + std::to_string(s.notVerified) +
                       " not verified";
    if (s.end == RunEnd::ReaderChanged) line += " (another reader came back: left out)";
    else if (s.end == RunEnd::ReaderLost)
        line += " (reader lost)";
    return line;
}

}  // namespace

StackOptions WriteRunOptions(const CardArgs& args, const Records* records, const CardLog& log, const std::string& runId,
                             const ListId& list, CardsOfJournal& cards, const std::vector<std::string>& keys) {
    StackOptions options;
    options.count = args.repeat;
    options.records = records;
    options.firstRow = args.recordsStart > 0 ? args.recordsStart : 1;
    options.stopOnError = args.stopOnError;
    options.verify = args.verify;
    options.runId = runId;
    options.list = list;
    options.keys = keys.empty() ? nullptr : &keys;
    options.cards = &cards;
    // With a journal the run goes on after the rows on cards, unless told where to begin.
    options.resume = log.IsOpen() && !args.again && args.recordsStart == 0;
    options.overwrite = args.overwrite;
    return options;
}

int RunWriteOnReaders(const CardCommand& command, const CardArgs& args, CliOperator::Confirm confirm,
                      const Records* records, CardLog& log, const std::string& runId, const ReaderLink& link,
                      const ListId& list, CardsOfJournal& cards, const std::vector<std::string>& keys) {
    const std::vector<std::string> ports = ReaderPorts(args);
    if (ports.empty()) {
        std::fprintf(stderr, "%sno serial ports to look for readers on\n", kPrefix);
        return kExitDevice;
    }
    // The stop signals are requests from the start: every reader hears
    // them, and each port is given back as its reader's run ends.
    const StopRequests& stops = TakeStopSignalsAsRequests();

    // Each reader found on its own thread, at the same time.
    ReaderBoard said(0, false);
    std::vector<std::unique_ptr<Reader>> all;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        auto reader = std::make_unique<Reader>();
        reader->index = i;
        reader->port = ports[i];
        reader->line = link.readerLine ? link.readerLine(i) : ReaderLine{i == 0 ? &link.line : nullptr, &link.clock};
        if (reader->line.line == nullptr) {
            std::fprintf(stderr, "%sthis program has one serial line only\n", kPrefix);
            return kExitUsage;
        }
        reader->session = std::make_unique<Session>(command, args, CliOperator::Confirm::Yes,
                                                    ReaderLink{*reader->line.line, *reader->line.clock}, ports[i]);
        reader->board = &said;
        reader->quiet = args.allReaders;  // silence from the ports without a reader
        Reader& r = *reader;
        r.session->Op().sayTo = [&r](const std::string& line) { r.Say(stderr, line); };
        r.session->Op().statusTo = [](const std::string&) {};
        all.push_back(std::move(reader));
    }
    {
        std::vector<std::thread> threads;
        for (auto& reader : all) {
            threads.emplace_back([&args, &r = *reader] {
                const std::string trace = ReaderTrace(args, r.port);
                r.openStatus = r.session->Open(args, trace.c_str());
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    std::vector<Reader*> found;
    for (auto& reader : all) {
        if (reader->openStatus == kExitUsage) return kExitUsage;  // a trace that cannot be written: said
        if (reader->openStatus >= 0) continue;
        reader->name = reader->port + " " + FormatCustomerId(reader->session->Core().Data().reader.customerId).digits;
        reader->quiet = true;
        found.push_back(reader.get());
    }
    if (found.empty()) {
        std::fprintf(stderr, "%sno reader answered on %s\n", kPrefix,
                     ports.size() == 1 ? ports[0].c_str() : (std::to_string(ports.size()) + " ports").c_str());
        return kExitDevice;
    }
    if (!args.allReaders && found.size() < ports.size())
        std::fprintf(stderr, "%sgoing on with %zu of %zu readers\n", kPrefix, found.size(), ports.size());
    std::fflush(stderr);

    if (int status = CheckImages(args, confirm, records, found); status >= 0) return status;

    // The run: one queue of rows, one journal, a thread per reader. The
    // queue starts where the journal says the list stands.
    const StackOptions runOptions = WriteRunOptions(args, records, log, runId, list, cards, keys);
    const int first = runOptions.firstRow;
    LocalRowQueue queue(first, records != nullptr ? records->Count() : args.repeat);
    int heldBefore = 0;
    if (records != nullptr) {
        const std::set<int> held = cards.RowsHeld(list.sha256);
        for (int row : held) {
            if (!runOptions.resume || row < first || row > records->Count()) continue;
            queue.WrittenBefore(row);
            ++heldBefore;
        }
        for (const auto& [row, card] : cards.PartialRows(list.sha256))
            if (row >= first && held.count(row) == 0) queue.CutOff(row, card);
        if (heldBefore > 0) {
            std::FILE* out = OutputStream();
            std::fprintf(out, "resuming: %d of %d rows written; next row %d\n", heldBefore, records->Count(),
                         queue.FirstNotWritten());
            std::fflush(out);
        }
    }
    LogJournal journal(log.IsOpen() ? &log : nullptr, &cards);
    ReaderBoard board(found.size(), IsTerminal(2));
    RunShared shared;
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < found.size(); ++i) {
            Reader& r = *found[i];
            r.board = &board;
            r.boardLine = i;
            r.session->Op().statusTo = [&r](const std::string& text) { r.Status(text); };
            r.Status("");
            threads.emplace_back([&, &r = r] {
                StackOptions options = runOptions;
                options.journal = &journal;
                options.queue = &queue;
                options.reader = r.port;
                ReaderReport report(r, stops, shared);
                r.summary = r.session->Core().WriteCards(options, report);
                r.Status(ReaderGoneAtEnd(r.summary.end) ? "reader lost" : "done");
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    board.Close();

    // The run's summary, then each reader's.
    StackSummary run;
    bool allLost = true, stoppedNow = false, stopped = false;
    for (const Reader* reader : found) {
        const StackSummary& s = reader->summary;
        run.written += s.written;
        run.failed += s.failed;
        run.retried += s.retried;
        run.notVerified += s.notVerified;
        stoppedNow = stoppedNow || s.end == RunEnd::StoppedBetweenBlocks;
        stopped = stopped || StoppedByOperator(s.end);
        if (run.logError.empty()) run.logError = s.logError;
        allLost = allLost && ReaderGoneAtEnd(s.end);
        if (s.end == RunEnd::ReaderLost) {
            std::fprintf(stderr, "%s%s: the reader's line hung up and it did not come back\n", kPrefix,
                         reader->name.c_str());
        }
    }
    if (!run.logError.empty()) std::fprintf(stderr, "%s%s; the run stops here\n", kPrefix, run.logError.c_str());
    std::fflush(stderr);
    // Stopped by the operator: not by another reader's end.
    stopped = stopped && stops.Level() != StopRequest::None;
    run.end = stoppedNow ? RunEnd::StoppedBetweenBlocks : stopped ? RunEnd::Stopped : RunEnd::Done;
    if (queue.Total() > 0) run.notReached = queue.Total() - queue.Written();
    if (records != nullptr) run.nextRow = queue.FirstNotWritten();
    run.heldBefore = heldBefore;
    // On standard output, or on standard error when that is lost.
    std::FILE* out = OutputStream();
    std::fprintf(out, "%s\n", SummaryLine(run, records == nullptr && args.repeat == 0).c_str());
    for (const Reader* reader : found) std::fprintf(out, "%s\n", ReaderSummaryLine(*reader).c_str());
    std::fflush(out);

    if (stoppedNow || (stopped && LastStopSignal() != kStopInterrupt && LastStopSignal() != 0))
        return 128 + LastStopSignal();
    if (!run.logError.empty() || shared.LeftFailed() > 0) return kExitDevice;
    // Rows left because the readers were lost (not because of a stop).
    if (!stopped && (allLost || run.notReached > 0)) return kExitDevice;
    return kExitOk;
}

}  // namespace ictag::cli
