// The journal's file as several processes share it, in real time: writers
// that append at once never mix their lines or write a second header, also
// when the file can take no more and each cuts its own line back.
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
#endif
