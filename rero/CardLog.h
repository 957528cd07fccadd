// The log of the cards written: one CSV line (RFC 4180, CR LF) per card
// attempt, after a header line when the file is new, so that a card can be
// matched to the run, the reader and the image that wrote it.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include "platform/CustomerId.h"
#include "rero/TagWriting.h"

namespace ictag {

inline constexpr const char* kCardLogHeader = "time,run,customer,card,row,result,block,verify,sha256";

// ISO 8601 local time with its offset from UTC: 2026-04-01T09:30:00+09:00.
std::string IsoLocalTime(std::time_t when);

// A field as RFC 4180 wants it: quoted (quotes doubled) when it holds a
// comma, a quote, CR or LF.
std::string CsvField(const std::string& text);

// What names one run in the log: its start (local time, ISO 8601's basic
// form) and the process's ID, 20261222T140511+0900-4321.
std::string MakeRunId(std::time_t start, long processId);

// One card attempt.
struct CardLogEntry {
    std::time_t when = 0;
    std::string runId;
    CustomerId customerId{};
    int row = 0;  // the record's row; 0: the run writes one form
    WriteOutcome outcome;
};

// The log's entry for one attempt at a card, as every writer of the log
// (a run, the dialog's single write, the command line) makes it.
CardLogEntry AttemptLogEntry(std::time_t when, const std::string& runId, const CustomerId& customerId, int row,
                             const WriteOutcome& outcome);

// The entry's line, without its line end: time, run, customer ID, card ID,
// row (empty without records), result (written, failed, stopped,
// not-verified), the block that failed or was not sent (else empty), verify
// (off: not read back; ok; failed: read back different or not at all), and
// the SHA-256 of the 256-byte image sent.
std::string CardLogLine(const CardLogEntry& entry);

// Where the log's bytes go: a file opened for appending (OpenLogFile), or
// a test's stand-in. Each call does one thing, once.
class LogSink {
public:
    virtual ~LogSink() = default;
    // The file's size; -1 for what has none (a terminal, a pipe, a device):
    // that is never read back or cut.
    virtual long long Size() = 0;
    // Up to `size` bytes from `offset` into `out`: the count read, -1 on failure.
    virtual long long ReadAt(long long offset, char* out, std::size_t size) = 0;
    // One write at the file's end: the count written (fewer than `size`
    // when the file could take no more), -1 on failure.
    virtual long long Append(const char* bytes, std::size_t size) = 0;
    // What was written, onto the disk.
    virtual bool Sync() = 0;
    // The file cut back to its first `size` bytes.
    virtual bool CutTo(long long size) = 0;
    // Why the last call that failed failed, as the system words it.
    virtual std::string Reason() const = 0;
};

// `path` opened for appending (created when missing). nullptr, with `error`
// set, when it cannot be.
std::unique_ptr<LogSink> OpenLogFile(const std::string& path, std::string& error);

class CardLog {
public:
    // Opens `path` and writes the header when the file is new or empty. A
    // file that holds another kind of log (its first line is not this
    // header) or that ends inside a line is refused: lines of another shape
    // never get mixed in. false with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    // The same over a sink of one's own; `name` names it in messages.
    bool Open(std::unique_ptr<LogSink> sink, const std::string& name, std::string& error);
    bool IsOpen() const { return sink_ != nullptr; }
    const std::string& Name() const { return name_; }

    // Appends the entry's line with one write and puts it onto the disk.
    // false, with `error` naming the file and the reason, when it could not
    // be written whole; the file then ends at its last whole line again (cut
    // back to where it ended before).
    bool Append(const CardLogEntry& entry, std::string& error);

private:
    // Writes `line` whole at the end, or cuts the file back; false with `error`.
    bool AppendLine(const std::string& line, std::string& error);

    std::unique_ptr<LogSink> sink_;
    std::string name_;
};

}  // namespace ictag
