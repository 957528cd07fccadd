// The options by which the reader's commands (scan, write, dump, uid) find
// the reader: `--port DEVICE` (the same as ICTAG_PORTS=DEVICE), else
// $ICTAG_PORTS, else the serial devices of this machine.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

#include "reader/LinkTiming.h"

namespace ictag::cli {

struct ReaderOptions {
    std::string port;                // from --port (the first); empty: not given
    std::vector<std::string> ports;  // every --port, in order (write takes several readers)
    std::string trace;               // from --trace; empty: no trace
    bool fast = false;               // --fast
    bool guardGiven = false;         // --fast-guard MS
    unsigned guardMs = 0;
};

// The getopt_long() values of the reader options start here, below those of
// the form options (kFirstFormOption); a command's own options use values
// below both.
inline constexpr int kFirstReaderOption = 0x0F00;

// The reader options' getopt_long() entries (--port, --trace, --fast,
// --fast-guard), added to `options`.
void AddReaderLongOptions(std::vector<option>& options);

// The trace file that --trace, else $ICTAG_TRACE, asks for; nullptr or ""
// when neither does.
const char* TracePath(const ReaderOptions& options);

// Takes one getopt_long() result. Returns false when `id` is not a reader
// option. Otherwise returns true and leaves `error` empty, or sets it to a
// one-line description of a bad value.
bool TakeReaderOption(int id, const char* value, ReaderOptions& options, std::string& error);

// The device paths of COM1, COM2, ... for these options.
std::vector<std::string> ResolvePorts(const ReaderOptions& options);

// How the link ends a reply: ICTAG_FAST and ICTAG_FAST_GUARD_MS, then the
// options. false, with `error` set, when the environment holds a bad value.
bool ResolveTiming(const ReaderOptions& options, LinkTiming& timing, std::string& error);

// The reader options as a usage line names them, and their help lines.
extern const char* const kReaderOptionsSynopsis;
extern const char* const kReaderOptionsHelp;

}  // namespace ictag::cli
