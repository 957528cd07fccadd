// The journal's file as several processes share it, in real time: writers
// that append at once never mix their lines or write a second header, also
// when the file can take no more and each cuts its own line back. On
// Windows: the lock waited for while another writer holds it, and a file
// deleted or replaced under its name told from the one still open.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "rero/CardLog.h"
#include "rero/Journal.h"
#include "support/Files.h"

namespace ictag {
namespace {

constexpr int kWriters = 8;
constexpr int kLines = 40;

CardLogEntry Line(int writer, int n) {
    CardLogEntry entry;
    entry.runId = "run-" + std::to_string(writer);
    entry.row = n + 1;
    entry.list = {"members.csv", std::string(64, 'a')};
    entry.key = "会員" + std::to_string(n);
    entry.outcome.result = WriteOutcome::Result::Written;
    entry.outcome.reroId[7] = static_cast<std::uint8_t>(writer);
    return entry;
}

// `kWriters` processes, let go at once, each opening `path` and appending
// its lines; `limit`: the file size past which each process's writes fail.
void AppendAtOnce(const std::string& path, long limit) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char byte;
            if (::read(go[0], &byte, 1) < 0) _exit(2);
            if (limit > 0) {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit size = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
            CardLog log;
            std::string error;
            if (!log.Open(path, error)) _exit(limit > 0 ? 0 : 3);
            for (int n = 0; n < kLines; ++n) log.Append(Line(w, n), error);
            _exit(0);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // every writer starts
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// One header, then whole lines only, each of the header's fields.
void ExpectWholeLines(const std::string& bytes, std::size_t lines) {
    const std::string header = std::string(kUtf8Bom) + kCardLogHeader + "\r\n";
    ASSERT_EQ(bytes.compare(0, header.size(), header), 0);
    EXPECT_EQ(bytes.find(kCardLogHeader, header.size()), std::string::npos) << "a second header";
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::size_t count = 0;
    for (std::size_t at = header.size(); at < bytes.size(); ++count) {
        const std::size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = bytes.substr(at, end - at);
        // As many fields as the header names (no field here holds a comma).
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(header.begin(), header.end(), ',')) << line;
        at = end + 2;
    }
    if (lines > 0) {
        EXPECT_EQ(count, lines);
    }
    EXPECT_EQ(ParseJournal(bytes).size(), count);
}

class LogFiles : public ::testing::Test {
protected:
    LogFiles()
        : dir_(std::filesystem::temp_directory_path() /
               ("ictag-logfiles-test-" + std::to_string(std::random_device()()))) {
        std::filesystem::create_directories(dir_);
    }
    ~LogFiles() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(LogFiles, EightWritersAtOnceGiveOneHeaderAndWholeLines) {
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        const std::string path = (dir_ / ("cards-" + std::to_string(trial) + ".csv")).string();
        AppendAtOnce(path, 0);
        ExpectWholeLines(test::ReadFile(path), kWriters * kLines);
    }
}

// The file can take 20 KB: the writers fill it, and each line that does not
// fit is cut back by its own writer, under the lock, to the end before it.
TEST_F(LogFiles, WritersOnAFileThatFillsUpKeepWholeLinesOnly) {
    for (int trial = 0; trial < 5; ++trial) {
        SCOPED_TRACE(trial);
        const std::string path = (dir_ / ("full-" + std::to_string(trial) + ".csv")).string();
        AppendAtOnce(path, 20000);
        const std::string bytes = test::ReadFile(path);
        EXPECT_LE(bytes.size(), 20000u);
        EXPECT_GT(bytes.size(), 15000u);
        ExpectWholeLines(bytes, 0);
    }
}

}  // namespace
}  // namespace ictag
#else
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/win32/Utf16.h"
#include "rero/win32/FileLock.h"

namespace ictag {
namespace {

// A descriptor of `path` that lets others delete and rename the file (as a
// network share may), created when missing.
int OpenSharingDeletion(const std::string& path) {
    const HANDLE h = CreateFileW(Utf8ToUtf16(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDWR);
}

bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::filesystem::path NewFolder() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("ictag-logfiles-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(LogFiles, AFileDeletedOrReplacedUnderItsNameIsToldFromTheOneOpen) {
    const std::filesystem::path dir = NewFolder();
    const std::string path = (dir / "cards.csv").string(), moved = (dir / "moved.csv").string();
    enum class Change { None, Deleted, MovedAway, Replaced };
    const struct {
        Change change;
        bool stillThere;
    } cases[] = {{Change::None, true}, {Change::Deleted, false}, {Change::MovedAway, false}, {Change::Replaced, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        // Wine keeps a deleted file under its name until its last handle is
        // closed and does not tell that its deletion is pending; Windows
        // does either.
        if (c.change == Change::Deleted && UnderWine()) continue;
        const int fd = OpenSharingDeletion(path);
        ASSERT_GE(fd, 0);
        if (c.change == Change::Deleted) {
            ASSERT_TRUE(DeleteFileW(Utf8ToUtf16(path).c_str()));
        }
        if (c.change == Change::MovedAway || c.change == Change::Replaced) {
            ASSERT_TRUE(MoveFileExW(Utf8ToUtf16(path).c_str(), Utf8ToUtf16(moved).c_str(), MOVEFILE_REPLACE_EXISTING));
        }
        if (c.change == Change::Replaced) std::ofstream(path) << "someone else's\n";
        EXPECT_EQ(StillNamedBy(fd, path), c.stillThere);
        _close(fd);
        std::filesystem::remove(path);
        std::filesystem::remove(moved);
    }
    // What is no disk file (a console, a pipe) has no name to compare.
    EXPECT_TRUE(StillNamedBy(_fileno(stdout), (dir / "none").string()));
    std::filesystem::remove_all(dir);
}

// Another writer holds the lock a while: this one waits for it, then has it.
TEST(LogFiles, TheLockIsWaitedForWhileAnotherWriterHoldsIt) {
    const std::filesystem::path dir = NewFolder();
    const std::string path = (dir / "cards.csv").string();
    const int holder = OpenSharingDeletion(path), waiter = OpenSharingDeletion(path);
    ASSERT_GE(holder, 0);
    ASSERT_GE(waiter, 0);
    std::string reason;
    ASSERT_TRUE(LockJournal(holder, reason)) << reason;
    std::atomic<bool> released = false;
    std::thread release([holder, &released] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        released = true;
        UnlockJournal(holder);
    });
    EXPECT_TRUE(LockJournal(waiter, reason)) << reason;
    EXPECT_TRUE(released);  // not before the holder let it go
    release.join();
    UnlockJournal(waiter);
    _close(holder);
    _close(waiter);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ictag
#endif
