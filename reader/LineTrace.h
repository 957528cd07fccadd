// A trace of the conversation with the reader, one line per exchange:
//
//     1412 ms > 02 00 78 02 01 00 03 80 0D < 02 00 30 0A 00 01 01 23 ... 0D (silence)
//
// time since the trace began, the request sent (">"), the reply received
// ("<", "-" for none) and why the exchange ended. Bytes dropped while
// waiting for a quiet line after a failed exchange have a line of their own
// ("~"). Nothing is traced, and nothing costs, while no trace is set.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "reader/Clock.h"

namespace ictag {

// The environment variable that names a trace file, for the dialog and for
// `ictag` without --trace.
inline constexpr const char* kTraceEnvironment = "ICTAG_TRACE";

// Opens a trace file for writing, kept from child processes, with LF line
// ends on every platform; `path` is UTF-8. The file is readable by its
// owner alone (it holds every byte sent to the cards), whether it is new or
// was there before; a symbolic link of another user's in a folder that
// others can write is not followed. nullptr (errno set, and `reason` when
// given) on failure.
std::FILE* OpenTraceFile(const char* path, std::string* reason = nullptr);

// Why an exchange ended; its name is what the trace shows.
enum class ExchangeEnd {
    Silence,         // the line was silent for one read time-out
    Full,            // kMaxReplyBytes bytes came
    HangUp,          // the device went away
    WriteFailed,     // a request byte could not be written
    InvalidRequest,  // the request was no frame: nothing sent
    FastEnd,         // fast link: a whole frame, then the guard time of silence
};
const char* ExchangeEndName(ExchangeEnd end);

class LineTrace {
public:
    // Lines go to `out` (flushed after each), times from `clock`, counted
    // from now.
    LineTrace(std::FILE* out, Clock& clock);

    // Marks the time that the next line shows: the start of an exchange, or
    // of the wait for a quiet line.
    void Begin() { beganMs_ = clock_.NowMs(); }
    // `fallback`: the faithful repeat of a failed fast exchange, shown
    // before why it ended ("fallback, silence"). `stray`: bytes of this
    // exchange that were not its one reply ("fast end; 7 stray"); `early`:
    // its reply began too early to be the answer ("fast end; too early").
    void Exchange(const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int replyLength,
                  ExchangeEnd end, bool fallback = false, int stray = 0, bool early = false);
    // `count` bytes dropped before a request, of which the first `shown`
    // are in `bytes`: while waiting for a quiet line, which ended by `end`
    // ("dropped; silence"), or by the fast link's drop before a request
    // (`end` FastEnd: "dropped before the request").
    void Dropped(const std::uint8_t* bytes, int shown, int count, ExchangeEnd end);

    // Called once, with the system's reason, when a line could not be
    // written (a full disk, /dev/full); the trace goes on trying. A write
    // that a stop signal interrupted (a pipe that nobody reads) ends the
    // trace instead: no later line waits there.
    void OnFailure(std::function<void(const std::string& reason)> failed) { failed_ = std::move(failed); }

private:
    static void Bytes(std::string& line, const std::uint8_t* bytes, int n);
    // "1412 ms >": the time the line shows, and its mark.
    std::string LineStart(char mark) const;
    // Writes the line with one write and flushes it; tells a failure once.
    void Write(const std::string& line);

    std::FILE* out_;
    Clock& clock_;
    std::uint64_t startMs_;
    std::uint64_t beganMs_;
    std::function<void(const std::string&)> failed_;
    bool failureTold_ = false;
    bool stopped_ = false;
};

// A trace file and the trace that writes to it, open while it lives. Each
// program chooses the path (an option, the environment) and says what it
// makes of a failure.
class TraceFile {
public:
    TraceFile() = default;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile();

    // Opens `utf8Path` with OpenTraceFile (nothing for nullptr or ""), its
    // times from `clock`; false, with `error` set to "cannot write the
    // trace to PATH: REASON", when it cannot be written. A line that cannot
    // be written later is told once to `warn` (when set) in the same words;
    // the command goes on as it would without a trace.
    bool Open(const char* utf8Path, Clock& clock, std::string& error,
              std::function<void(const std::string& warning)> warn = {});
    // nullptr when no trace is open.
    LineTrace* Trace() { return trace_.get(); }

private:
    std::FILE* file_ = nullptr;
    std::unique_ptr<LineTrace> trace_;
};

}  // namespace ictag
