// What the reader's commands (scan, write, dump, uid) share: their options,
// and the session that finds the reader as the dialog does at start and
// puts the core on top of it.
#pragma once

#include <string>
#include <vector>

#include "cli/CliOperator.h"
#include "cli/Command.h"
#include "cli/FormOptions.h"
#include "cli/ReaderOptions.h"
#include "reader/Clock.h"
#include "reader/LineTrace.h"
#include "reader/LinkTiming.h"
#include "rero/DiroraCore.h"

namespace ictag::cli {

// The options a reader command takes besides the reader's own.
enum CardOptionGroup : unsigned {
    kWriteOptions = 1u << 0,    // the form, --verify, --repeat, --records, --stop-on-error, --log, --readers
    kDecodeOptions = 1u << 1,   // --decode
    kWaitOptions = 1u << 2,     // --wait
    kHistoryOptions = 1u << 3,  // --read, --log (again and again), a card ID
};

// A reader command: `program` ("ictag write") names it in the message when
// a signal ends it, and must outlive the process (a string literal); the
// rest of that text ("write") names it in usage errors.
struct CardCommand {
    const char* program;
    unsigned options;  // CardOptionGroup bits
    void (*help)();
    const char* Name() const { return program + (sizeof "ictag " - 1); }
};

struct CardArgs {
    ReaderOptions reader;
    FormOptions form;
    double waitSeconds = 0;
    LinkTiming timing;
    bool verify = false;   // write: read the card back and compare
    int repeat = -1;       // write: cards of a stack (0: until stopped); -1: one card, as the dialog writes
    std::string records;   // write: a records file, one row per card
    int recordsStart = 0;  // write: the first row to write (1-based); 0: not given
    bool stopOnError = false;
    std::string log;                    // write: the CSV log to append to
    bool again = false;                 // write: with --records and --log, from row 1 whatever the log holds
    bool overwrite = false;             // write: a card that holds a row of another list is written too
    std::string key;                    // write: the records' column that names a row; empty: not given
    bool allReaders = false;            // write: --readers all
    bool decode = false;                // dump: also print the decoded fields
    bool read = false;                  // history: the card on the reader
    std::vector<std::string> logs;      // history: the logs to read; none: the user's
    std::vector<std::string> operands;  // history: the card ID
};

// The help lines of --wait.
extern const char* const kWaitHelp;

// Parses the options of `command`. Returns -1 to go on, else the exit status.
int ParseCardArgs(const CardCommand& command, int argc, char** argv, CardArgs& args);

// The reader, found as the dialog finds it on `link`, with the core on top.
class Session {
public:
    Session(const CardCommand& command, const CardArgs& args, CliOperator::Confirm confirm, const ReaderLink& link);
    // One of several readers: the reader on `port` alone, its discovery
    // with no stop signals of its own.
    Session(const CardCommand& command, const CardArgs& args, CliOperator::Confirm confirm, const ReaderLink& link,
            const std::string& port);
    ~Session();

    // Opens the trace when one was asked for and finds the reader. Returns
    // -1 to go on; else the exit status, with its message printed: usage
    // when the trace cannot be written, device when no reader answers.
    int Open(const CardArgs& args);
    // The same with the trace at `tracePath` (nullptr or "": none).
    int Open(const CardArgs& args, const char* tracePath);
    CliOperator& Op() { return op_; }
    DiroraCore& Core() { return core_; }

private:
    const CardCommand& command_;
    SerialLine& port_;
    Clock& clock_;
    TraceFile trace_;
    CliOperator op_;
    DiroraCore core_;
};

}  // namespace ictag::cli
