// The options by which the reader's commands (scan, write, dump, uid) find
// the reader: `--port DEVICE` (the same as ICTAG_PORTS=DEVICE), else
// $ICTAG_PORTS, else the serial devices of this machine.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "reader/Clock.h"
#include "reader/LineTrace.h"

namespace ictag::cli {

struct ReaderOptions {
    std::string port;   // from --port; empty: not given
    std::string trace;  // from --trace; empty: no trace
};

// The getopt_long() values of --port and --trace; a command's own options use others.
inline constexpr int kPortOption = 0x0F00;
inline constexpr int kTraceOption = 0x0F01;

// The reader options' getopt_long() entries.
option PortLongOption();
option TraceLongOption();

// The trace of the line that --trace (or $ICTAG_TRACE) asked for, open while it lives.
class TraceFile {
public:
    ~TraceFile();
    // Opens the file (nothing when no trace was asked for); false with
    // `error` set when it cannot be written.
    bool Open(const ReaderOptions& options, Clock& clock, std::string& error);
    // nullptr when no trace was asked for.
    LineTrace* Trace() { return trace_.get(); }

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<LineTrace> trace_;
};

// Takes one getopt_long() result. Returns false when `id` is not a reader
// option. Otherwise returns true and leaves `error` empty, or sets it to a
// one-line description of a bad value.
bool TakeReaderOption(int id, const char* value, ReaderOptions& options, std::string& error);

// The device paths of COM1, COM2, ... for these options.
std::vector<std::string> ResolvePorts(const ReaderOptions& options);

// The help lines for the reader options (--port and --trace).
extern const char* const kReaderOptionsHelp;

}  // namespace ictag::cli
