// The files of the core on POSIX: the log, appended to with write(2) under
// flock(2), and whole text files read in.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/SafeOpen.h"
#include "rero/CardLog.h"
#include "rero/Records.h"

namespace ictag {
namespace {

class LogFile final : public LogSink {
public:
    LogFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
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
    bool Lock() override {
        // Another writer holds the lock for one line; one that holds it far
        // longer is not waited for without end.
        for (int tries = 0;; ++tries) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) return Failed(), false;
            if (tries >= kLockTries) {
                reason_ = "another process has held its lock for " + std::to_string(kLogLockWaitMs / 1000) + " s";
                return false;
            }
            const timespec pause = {0, 10 * 1000 * 1000};
            ::nanosleep(&pause, nullptr);
        }
    }
    void Unlock() override { ::flock(fd_, LOCK_UN); }
    bool StillThere() override {
        struct stat opened = {};
        struct stat named = {};
        if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) return true;  // a terminal, a pipe
        return opened.st_nlink > 0 && ::stat(path_.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
               named.st_ino == opened.st_ino;
    }

private:
    static constexpr int kLockTries = kLogLockWaitMs / 10;  // of 10 ms
    // Has to run directly after the failing call, before another call can change errno.
    void Failed() { reason_ = std::strerror(errno); }

    int fd_;
    std::string path_;
    std::string reason_;
};

}  // namespace

std::unique_ptr<LogSink> OpenLogFile(const std::string& path, std::string& error, bool* held) {
    if (held != nullptr) *held = false;
    std::string why;
    const int fd = OpenRefusingForeignLink(path, O_RDWR | O_APPEND | O_CREAT, 0666, why);
    if (fd < 0) {
        error = "cannot open " + path + " for appending: " + why;
        return nullptr;
    }
    return std::make_unique<LogFile>(fd, path);
}

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, ListError& error) {
    const auto failed = [&](ListError said) {
        error = std::move(said);
        return false;
    };
    // Opened without waiting (a FIFO without a writer would hold open(2)),
    // and read only when it is a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(CannotReadList(path, errno));
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return failed(CannotReadList(path, code));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode)) return failed(ListIsNoFile(path, "a folder", "フォルダ"));
        if (S_ISFIFO(st.st_mode)) return failed(ListIsNoFile(path, "a FIFO (named pipe)", "名前付きパイプ"));
        return failed(ListIsNoFile(path, "a device or a socket", "デバイス"));
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            ::close(fd);
            return failed(CannotReadList(path, code));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > maxBytes) {
            ::close(fd);
            return failed(ListTooLarge(path, maxBytes));
        }
    }
    ::close(fd);
    return true;
}

}  // namespace ictag
