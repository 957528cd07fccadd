// The files of the core on Windows: the log, appended to with _write, and
// whole text files read in. Paths are UTF-8, opened as UTF-16.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/win32/Utf16.h"
#include "rero/CardLog.h"
#include "rero/Records.h"

namespace ictag {
namespace {

class LogFile final : public LogSink {
public:
    explicit LogFile(int fd) : fd_(fd) {}
    ~LogFile() override { _close(fd_); }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    long long Size() override {
        struct _stat64 st = {};
        if (_fstat64(fd_, &st) != 0) return Failed(), -1;
        return (st.st_mode & _S_IFREG) != 0 ? static_cast<long long>(st.st_size) : -1;
    }
    long long ReadAt(long long offset, char* out, std::size_t size) override {
        if (_lseeki64(fd_, offset, SEEK_SET) < 0) return Failed(), -1;
        const int n = _read(fd_, out, static_cast<unsigned>(size));
        return n < 0 ? (Failed(), -1) : n;
    }
    long long Append(const char* bytes, std::size_t size) override {
        const int n = _write(fd_, bytes, static_cast<unsigned>(size));
        if (n < 0) return Failed(), -1;
        if (static_cast<std::size_t>(n) < size) reason_ = "only part of the line was written";
        return n;
    }
    bool Sync() override {
        if (_commit(fd_) == 0 || errno == EBADF || errno == EINVAL) return true;
        return Failed(), false;
    }
    bool CutTo(long long size) override { return _chsize_s(fd_, size) == 0 || (Failed(), false); }
    std::string Reason() const override { return reason_; }

private:
    void Failed() { reason_ = std::strerror(errno); }

    int fd_;
    std::string reason_;
};

}  // namespace

std::unique_ptr<LogSink> OpenLogFile(const std::string& path, std::string& error) {
    const int fd = _wopen(Utf8ToUtf16(path).c_str(), _O_RDWR | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = "cannot open " + path + " for appending: " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<LogFile>(fd);
}

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, std::string& error) {
    const int fd = _wopen(Utf8ToUtf16(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const int n = _read(fd, buffer, sizeof buffer);
        if (n < 0) {
            error = "cannot read " + path + ": " + std::strerror(errno);
            _close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > maxBytes) {
            constexpr std::size_t kMiB = 1024 * 1024;
            error = path + " is larger than " +
                    (maxBytes % kMiB == 0 ? std::to_string(maxBytes / kMiB) + " MiB"
                                          : std::to_string(maxBytes) + " bytes");
            _close(fd);
            return false;
        }
    }
    _close(fd);
    return true;
}

}  // namespace ictag
