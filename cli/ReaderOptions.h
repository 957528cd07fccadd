// The options by which the reader's commands (scan, write, dump, uid) find
// the reader: `--port DEVICE` (the same as ICTAG_PORTS=DEVICE), else
// $ICTAG_PORTS, else the serial devices of this machine.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

namespace ictag::cli {

struct ReaderOptions {
    std::string port;  // from --port; empty: not given
};

// The getopt_long() value of --port; a command's own options use others.
inline constexpr int kPortOption = 0x0F00;

// The reader options' getopt_long() entry.
option PortLongOption();

// Takes one getopt_long() result. Returns false when `id` is not a reader
// option. Otherwise returns true and leaves `error` empty, or sets it to a
// one-line description of a bad value.
bool TakeReaderOption(int id, const char* value, ReaderOptions& options, std::string& error);

// The device paths of COM1, COM2, ... for these options.
std::vector<std::string> ResolvePorts(const ReaderOptions& options);

// The help lines for the reader options.
extern const char* const kReaderOptionsHelp;

}  // namespace ictag::cli
