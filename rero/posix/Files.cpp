// The files of the core on POSIX: the log, appended to with write(2), and
// whole text files read in.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "rero/CardLog.h"
#include "rero/Records.h"

namespace ictag {
namespace {

class LogFile final : public LogSink {
public:
    explicit LogFile(int fd) : fd_(fd) {}
    ~LogFile() override { ::close(fd_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    long long Size() override {
        struct stat st = {};
        if (::fstat(fd_, &st) != 0) return Failed(), -1;
        return S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
    }
    long long ReadAt(long long offset, char* out, std::size_t size) override {
        ssize_t n;
        do n = ::pread(fd_, out, size, static_cast<off_t>(offset));
        while (n < 0 && errno == EINTR);
        return n < 0 ? (Failed(), -1) : n;
    }
    long long Append(const char* bytes, std::size_t size) override {
        const ssize_t n = ::write(fd_, bytes, size);
        // Only a stop signal interrupts a write, and only one to a pipe or a
        // FIFO that nobody reads: trying again would wait there for ever.
        if (n < 0 && errno == EINTR) {
            reason_ = "it took nothing until the stop signal (nobody reads it)";
            return -1;
        }
        if (n < 0) return Failed(), -1;
        if (static_cast<std::size_t>(n) < size) reason_ = "only part of the line was written";
        return n;
    }
    bool Sync() override {
        // What cannot be synced (a terminal, a pipe) has nothing to put onto a disk.
        if (::fsync(fd_) == 0 || errno == EINVAL || errno == EROFS || errno == ENOTSUP) return true;
        return Failed(), false;
    }
    bool CutTo(long long size) override {
        int result;
        do result = ::ftruncate(fd_, static_cast<off_t>(size));
        while (result != 0 && errno == EINTR);
        return result == 0 || (Failed(), false);
    }
    std::string Reason() const override { return reason_; }

private:
    void Failed() { reason_ = std::strerror(errno); }

    int fd_;
    std::string reason_;
};

}  // namespace

std::unique_ptr<LogSink> OpenLogFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot open " + path + " for appending: " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<LogFile>(fd);
}

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > maxBytes) {
            constexpr std::size_t kMiB = 1024 * 1024;
            error = path + " is larger than " +
                    (maxBytes % kMiB == 0 ? std::to_string(maxBytes / kMiB) + " MiB"
                                          : std::to_string(maxBytes) + " bytes");
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

}  // namespace ictag
