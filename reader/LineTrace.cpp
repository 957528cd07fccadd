#include "reader/LineTrace.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/Environment.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ictag {

std::FILE* OpenTraceFile(const char* path) {
#ifdef _WIN32
    // Binary, so that lines end in LF as on Linux; "N": not inherited.
    return OpenUtf8File(path, "wbN");
#else
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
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
    return "?";
}

LineTrace::LineTrace(std::FILE* out, Clock& clock)
    : out_(out), clock_(clock), startMs_(clock.NowMs()), beganMs_(startMs_) {}

void LineTrace::Bytes(const std::uint8_t* bytes, int n) {
    if (n == 0) std::fputs(" -", out_);
    for (int i = 0; i < n; ++i) std::fprintf(out_, " %02X", bytes[i]);
}

void LineTrace::Exchange(const std::uint8_t* request, int requestLength, const std::uint8_t* reply, int replyLength,
                         ExchangeEnd end, bool fallback, int stray, bool early) {
    std::fprintf(out_, "%llu ms >", static_cast<unsigned long long>(beganMs_ - startMs_));
    Bytes(request, requestLength);
    std::fputs(" <", out_);
    Bytes(reply, replyLength);
    std::fprintf(out_, fallback ? " (fallback, %s" : " (%s", ExchangeEndName(end));
    if (early) std::fputs("; too early", out_);
    if (stray > 0) std::fprintf(out_, "; %d stray", stray);
    std::fputs(")\n", out_);
    EndLine();
}

void LineTrace::EndLine() {
    if (std::fflush(out_) == 0 && std::ferror(out_) == 0) return;
    const int error = errno;
    std::clearerr(out_);
    if (failureTold_) return;
    failureTold_ = true;
    if (failed_) failed_(std::strerror(error));
}

void LineTrace::Dropped(const std::uint8_t* bytes, int shown, int count, ExchangeEnd end) {
    std::fprintf(out_, "%llu ms ~", static_cast<unsigned long long>(beganMs_ - startMs_));
    Bytes(bytes, shown);
    if (count > shown) std::fprintf(out_, " ... (%d bytes)", count);
    if (end == ExchangeEnd::FastEnd) std::fputs(" (dropped before the request)\n", out_);
    else
        std::fprintf(out_, " (dropped; %s)\n", ExchangeEndName(end));
    EndLine();
}

TraceFile::~TraceFile() {
    trace_.reset();
    if (file_ != nullptr) std::fclose(file_);
}

bool TraceFile::Open(const char* utf8Path, Clock& clock, std::string& error,
                     std::function<void(const std::string& warning)> warn) {
    if (utf8Path == nullptr || *utf8Path == '\0') return true;
    file_ = OpenTraceFile(utf8Path);
    if (file_ == nullptr) {
        error = std::string("cannot write the trace to ") + utf8Path + ": " + std::strerror(errno);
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
