// The files of the core on Windows: the log, appended to with _write under
// LockFileEx, and whole text files read in. Paths are UTF-8, opened through OpenUtf8File
// (the wide API), as every file of the Windows build is.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/Environment.h"
#include "platform/win32/FileSharing.h"
#include "rero/CardLog.h"
#include "rero/Records.h"
#include "rero/win32/FileLock.h"
#include "rero/win32/PathKind.h"

namespace ictag {
namespace {

// A file opened with OpenUtf8File, worked on through its descriptor.
class LogFile final : public LogSink {
public:
    LogFile(std::FILE* file, std::string path) : file_(file), fd_(_fileno(file)), path_(std::move(path)) {}
    ~LogFile() override { std::fclose(file_); }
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
    bool Lock() override { return LockJournal(fd_, reason_); }
    void Unlock() override { UnlockJournal(fd_); }
    bool StillThere() override { return StillNamedBy(fd_, path_); }

private:
    // Must directly follow the failing call, while errno still belongs to it.
    void Failed() { reason_ = std::strerror(errno); }

    std::FILE* file_;
    int fd_;
    std::string path_;
    std::string reason_;
};

}  // namespace

std::unique_ptr<LogSink> OpenLogFile(const std::string& path, std::string& error, bool* held) {
    if (held != nullptr) *held = false;
    // Read and appended to, created when missing; "N": not inherited.
    std::FILE* file = OpenUtf8File(path.c_str(), "a+bN");
    if (file == nullptr) {
        const int openError = errno;
        if (HeldByAnotherProgram(path)) {
            if (held != nullptr) *held = true;
            error = LogHeldText(path);
        } else {
            error = "cannot open " + path + " for appending: " + std::strerror(openError);
        }
        return nullptr;
    }
    return std::make_unique<LogFile>(file, path);
}

bool ReadTextFile(const std::string& path, std::size_t maxBytes, std::string& text, ListError& error) {
    const auto failed = [&](ListError said) {
        error = std::move(said);
        return false;
    };
    // A folder, a device ("COM1", "CON") or a pipe is refused before it is
    // opened for reading, which could wait on it.
    switch (KindOfPath(path)) {
        case PathKind::Folder:
            return failed(ListIsNoFile(path, "a folder", "フォルダ"));
        case PathKind::Device:
            return failed(ListIsNoFile(path, "a device or a pipe", "デバイス"));
        case PathKind::File:
            break;
    }
    std::FILE* file = OpenUtf8File(path.c_str(), "rbN");
    if (file == nullptr) return failed(CannotReadList(path, errno));
    const int fd = _fileno(file);
    struct _stat64 st = {};
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFREG) == 0) {
        std::fclose(file);
        return failed(ListIsNoFile(path, "a device or a pipe", "デバイス"));
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const int n = _read(fd, buffer, sizeof buffer);
        if (n < 0) {
            const int code = errno;
            std::fclose(file);
            return failed(CannotReadList(path, code));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > maxBytes) {
            std::fclose(file);
            return failed(ListTooLarge(path, maxBytes));
        }
    }
    std::fclose(file);
    return true;
}

}  // namespace ictag
