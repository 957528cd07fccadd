#include "reader/LineTrace.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/Environment.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SafeOpen.h"
#endif

namespace ictag {

std::FILE* OpenTraceFile(const char* path, std::string* reason) {
#ifdef _WIN32
    // Binary, so that lines end in LF as on Linux; "N": not inherited.
    std::FILE* file = OpenUtf8File(path, "wbN");
    if (file == nullptr && reason != nullptr) *reason = std::strerror(errno);
    return file;
#else
    std::string why;
    const int fd = OpenRefusingForeignLink(path, O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
    if (fd < 0) {
        if (reason != nullptr) *reason = why;
        return nullptr;
    }
    // A trace that was there before keeps no wider mode than a new one has;
    // a device (/dev/null) or a file of another user's is left as it is.
    struct stat st = {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0600)
        ::fchmod(fd, 0600);
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    // Each line is one write (LineTrace builds it whole): nothing is left in
    // a buffer for fclose to wait on when a pipe that nobody reads took none.
    std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
#endif
}

const char* ExchangeEndName(ExchangeEnd end) {
    switch (end) {
        case ExchangeEnd::Silence:
            return "silence";
        case ExchangeEnd::Full:
            return "256 bytes";
        case ExchangeEnd::HangUp:
            return "hang-up";
        case ExchangeEnd::WriteFailed:
            return "write failed";
        case ExchangeEnd::InvalidRequest:
            return "invalid request";
        case ExchangeEnd::FastEnd:
            return "fast end";
    }
    // Reached just for a value outside the enumeration; without a default label a compiler can
    // warn when a new end has no name.
    return "?";
}

LineTrace::LineTrace(std::FILE* out, Clock& clock)
    : out_(out), clock_(clock), startMs_(clock.NowMs()), beganMs_(startMs_) {}

void LineTrace::Bytes(std::string& line, const std::uint8_t* bytes, int n) {
    if (n == 0) line += " -";
    char hex[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        line += hex;
    }
}

std::string LineTrace::LineStart(char mark) const {
    char text[32];
    std::snprintf(text, sizeof text, "%llu ms %c", static_cast<unsigned long long>(beganMs_ - startMs_), mark);
    return text;
}

void LineTrace::Exchange(const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int replyLength,
                         ExchangeEnd end, bool fallback, int stray, bool early) {
    if (stopped_) return;
    std::string line = LineStart('>');
    Bytes(line, request, requestLength);
    line += " <";
    Bytes(line, reply, replyLength);
    line += fallback ? " (fallback, " : " (";
    line += ExchangeEndName(end);
    if (early) line += "; too early";
    if (stray > 0) line += "; " + std::to_string(stray) + " stray";
    line += ")\n";
    Write(line);
}

void LineTrace::Write(const std::string& line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0 &&
        std::ferror(out_) == 0)
        return;
    const int error = errno;
    std::clearerr(out_);
    // Interrupted by a stop signal: the trace is a pipe that nobody reads,
    // and the next line would wait there again.
    if (error == EINTR) stopped_ = true;
    if (failureTold_) return;
    failureTold_ = true;
    if (failed_) failed_(stopped_ ? "nobody reads it; the trace stops here" : std::strerror(error));
}

void LineTrace::Dropped(const std::uint8_t* bytes, int shown, int count, ExchangeEnd end) {
    if (stopped_) return;
    std::string line = LineStart('~');
    Bytes(line, bytes, shown);
    if (count > shown) line += " ... (" + std::to_string(count) + " bytes)";
    if (end == ExchangeEnd::FastEnd) {
        line += " (dropped before the request)\n";
    } else {
        line += " (dropped; ";
        line += ExchangeEndName(end);
        line += ")\n";
    }
    Write(line);
}

TraceFile::~TraceFile() {
    // The trace holds the bare file pointer, so it goes before the file is closed.
    trace_.reset();
    if (file_ != nullptr) std::fclose(file_);
}

bool TraceFile::Open(const char* utf8Path, Clock& clock, std::string& error,
                     std::function<void(const std::string& warning)> warn) {
    if (utf8Path == nullptr || *utf8Path == '\0') return true;
    std::string reason;
    file_ = OpenTraceFile(utf8Path, &reason);
    if (file_ == nullptr) {
        error = std::string("cannot write the trace to ") + utf8Path + ": " + reason;
        return false;
    }
    trace_ = std::make_unique<LineTrace>(file_, clock);
    if (warn) {
        trace_->OnFailure([warn = std::move(warn), path = std::string(utf8Path)](const std::string& reason) {
            warn("cannot write the trace to " + path + ": " + reason);
        });
    }
    return true;
}

}  // namespace ictag
