// The journal of the cards written: one CSV line (RFC 4180, CR LF, UTF-8
// after a byte order mark, as a spreadsheet opens it) when a card's write
// begins and one when it ends, so that every card can be matched to the
// list, the row, the run, the reader and the image that wrote it, and a run
// that died can be carried on where it stopped.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

#include "platform/CustomerId.h"
#include "rero/Sha256.h"
#include "rero/TagWriting.h"

namespace ictag {

inline constexpr const char* kCardLogHeader =
    "time,run,list,list_sha256,row,key,customer,card,result,block,verify,sha256,reader";
// The first line of the logs that earlier versions wrote (no list, no key,
// no byte order mark): such a file is read, never appended to.
inline constexpr const char* kOlderCardLogHeader = "time,run,customer,card,row,result,block,verify,sha256";
// What a spreadsheet takes for UTF-8.
inline constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

// ISO 8601 local time with its offset from UTC: 2026-04-01T09:30:00+09:00.
std::string IsoLocalTime(std::time_t when);

// A field as RFC 4180 wants it: quoted (quotes doubled) when it holds a
// comma, a quote, CR or LF.
std::string CsvField(const std::string& text);

// What names one run in the log: its start (local time, ISO 8601's basic
// form), the process's ID and a number of the process's runs,
// 20261222T140511+0900-4321-2: no two runs of one process share it.
std::string MakeRunId(std::time_t start, long processId, int runOfProcess = 1);

// The list a run writes from: its file's name (without its folder) and the
// SHA-256 of its bytes, by which a later run knows it again.
struct ListId {
    std::string name;
    std::string sha256;  // 64 lower-case hexadecimal digits; empty: no list
};

// One line: a card's write begun, or its outcome.
struct CardLogEntry {
    std::time_t when = 0;
    std::string runId;
    CustomerId customerId{};
    int row = 0;  // the list's row; 0: the run writes one form
    WriteOutcome outcome;
    ListId list;
    std::string key;       // the row's key (the value of the list's key column)
    bool started = false;  // the line before the first block: card, row and image only
    std::string reader;    // the reader's port ("/dev/ttyUSB0", "COM5"); empty: not known
};

// The log's entry for one attempt at a card, as every writer of the log
// (a run, the dialog's single write, the command line) makes it.
CardLogEntry AttemptLogEntry(std::time_t when, const std::string& runId, const CustomerId& customerId, int row,
                             const WriteOutcome& outcome);

// The entry's line, without its line end: time, run, list (name and
// SHA-256), row, key, customer ID, card ID, result (started, written,
// failed, stopped, not-verified), the block that failed or was not sent
// (else empty), verify (off: not read back; ok; failed: read back different
// or not at all; empty on a started line), the SHA-256 of the 256-byte
// image sent, and the reader's port.
std::string CardLogLine(const CardLogEntry& entry);

// Where the log's bytes go: a file opened for appending (OpenLogFile), or
// a test's stand-in. Each call does one thing, once.
inline constexpr int kLogLockWaitMs = 30000;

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
    // The file locked against the other processes that append to it (they
    // wait for Unlock); false, with Reason, when it cannot be.
    // A writer that holds the lock longer than kLogLockWaitMs is not waited
    // for any further.
    virtual bool Lock() { return true; }
    virtual void Unlock() {}
    // The name it was opened by still names this file (it was not deleted,
    // moved away or replaced since).
    virtual bool StillThere() { return true; }
};

// `path` opened for appending (created when missing, mode 0666 less the
// umask). A symbolic link that another user owns in a folder others can
// write is not followed. nullptr, with `error` set, when it cannot be;
// `held` (when given) is then true when another program holds the file open
// without sharing it for writing, as a spreadsheet holds the CSV it shows
// (Windows; nothing holds a file so on Linux), and `error` is
// LogHeldText(path).
std::unique_ptr<LogSink> OpenLogFile(const std::string& path, std::string& error, bool* held = nullptr);

// What is said of a log that another program holds open.
std::string LogHeldText(const std::string& path);

// The file that takes the lines of `path` when `path` holds the older
// shape: cards.csv → cards-2.csv, then cards-3.csv, ...
std::string NextLogName(const std::string& path, int n);

class CardLog {
public:
    // Opens `path` and writes the header when the file is new or empty. A
    // file of the older shape is left as it is: the lines go to the first
    // of NextLogName's files that is new or of this shape, and Notice() says
    // so. A file that holds another kind of lines is refused. A file that
    // ends inside a line (a write cut short by a crash) gets a line end
    // first, so that the next line is whole, and Notice() says so. false
    // with `error` set when it cannot.
    bool Open(const std::string& path, std::string& error);
    // The same over a sink of one's own; `name` names it in messages. A sink
    // of the older shape is refused (there is no file beside it).
    bool Open(std::unique_ptr<LogSink> sink, const std::string& name, std::string& error);
    bool IsOpen() const { return sink_ != nullptr; }
    // The file the lines go to.
    const std::string& Name() const { return name_; }
    // It is a file (no terminal, pipe or device), which may be read back.
    bool IsFile() const { return isFile_; }
    // What the operator is to be told once about the file opened; empty: nothing.
    const std::string& Notice() const { return notice_; }
    // The last Open(path) failed because another program holds the file
    // (see OpenLogFile).
    bool Held() const { return held_; }

    // Appends the entry's line under the file's lock with one write and puts
    // it onto the disk. false, with `error` naming the file and the reason,
    // when it could not be written whole; the file then ends at its last
    // whole line again (cut back to where it ended before this line, which
    // no other writer can have moved meanwhile).
    bool Append(const CardLogEntry& entry, std::string& error);
    // true while the file is still there under its name; else false with
    // `error` saying it was deleted or replaced.
    bool StillThere(std::string& error);

private:
    enum class Shape { Ours, Older, Refused };
    Shape OpenSink(std::unique_ptr<LogSink> sink, const std::string& name, std::string& error);
    // The header checked or written; the caller holds the lock.
    Shape OpenLocked(std::string& error);
    // Writes `line` whole at the end, or cuts the file back; false with
    // `error`. The caller holds the lock.
    bool AppendLocked(const std::string& line, std::string& error);

    std::unique_ptr<LogSink> sink_;
    std::string name_;
    std::string notice_;
    bool isFile_ = false;
    bool held_ = false;
};

}  // namespace ictag
