// The options by which the reader's commands (scan, write, dump, uid) find
// the reader: `--port DEVICE` (the same as ICTAG_PORTS=DEVICE), else
// $ICTAG_PORTS, else the serial devices of this machine.
#pragma once

#include <string>
#include <vector>

namespace ictag::cli {

struct ReaderOptions {
    std::string port;  // from --port; empty: not given
};

// When argv[i] is a reader option, takes it (and its value, advancing i) into
// `options` and returns true. A missing value prints a usage error and sets
// `error`.
bool TakeReaderOption(int argc, char** argv, int& i, ReaderOptions& options, bool& error);

// The device paths of COM1, COM2, ... for these options.
std::vector<std::string> ResolvePorts(const ReaderOptions& options);

// The help lines for the reader options.
extern const char* const kReaderOptionsHelp;

}  // namespace ictag::cli
