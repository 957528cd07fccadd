// The message a stop signal prints: one line for each kind of progress, and
// never a byte past the buffer, since the handler formats it in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/Operator.h"
#include "platform/StopHandler.h"

namespace ictag {
namespace {

constexpr int kNoProgress = -1;

std::string Message(const char* cause, int kind, int done, int total) {
    char out[256];
    const int length = FormatStopMessage(out, sizeof out, "ictag", cause, kind, done, total);
    EXPECT_EQ(length, static_cast<int>(std::strlen(out)));
    return out;
}

TEST(StopMessage, SaysWhatWasGoingOn) {
    const int scan = static_cast<int>(ProgressKind::Scan), write = static_cast<int>(ProgressKind::Write),
              dump = static_cast<int>(ProgressKind::Dump);
    struct Case {
        int kind, done, total;
        const char* said;
    } cases[] = {
        {kNoProgress, 0, 0, "ictag: stopped by SIGINT"},
        {scan, 0, 31, "ictag: stopped by SIGINT while looking for the reader (port 0 of 31)"},
        {scan, 30, 31, "ictag: stopped by SIGINT while looking for the reader (port 30 of 31)"},
        {scan, 31, 31, "ictag: stopped by SIGINT after the reader was found"},
        {write, 0, 64,
         "ictag: stopped by SIGINT while writing the card: it acknowledged 0 of 64 blocks; the card was "
         "not changed"},
        {write, 1, 64,
         "ictag: stopped by SIGINT while writing the card: it acknowledged 1 of 64 blocks; the card "
         "holds a partial write"},
        {write, 64, 64, "ictag: stopped by SIGINT while writing the card: it acknowledged 64 of 64 blocks"},
        {dump, 0, 16, "ictag: stopped by SIGINT while reading the card (0 of 16 reads done)"},
        {dump, 16, 16, "ictag: stopped by SIGINT while reading the card (16 of 16 reads done)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Message("SIGINT", c.kind, c.done, c.total), c.said);
}

TEST(StopMessage, IsCutAtTheBufferEnd) {
    const std::string whole = Message("Ctrl+C", static_cast<int>(ProgressKind::Write), 12, 64);
    for (int size : {1, 2, 20, static_cast<int>(whole.size()), static_cast<int>(whole.size()) + 1}) {
        char out[256];
        std::memset(out, '#', sizeof out);
        const int length = FormatStopMessage(out, size, "ictag", "Ctrl+C", static_cast<int>(ProgressKind::Write), 12,
                                             64);
        SCOPED_TRACE(size);
        EXPECT_EQ(length, std::min(size - 1, static_cast<int>(whole.size())));
        EXPECT_EQ(std::string(out), whole.substr(0, static_cast<std::size_t>(length)));
        EXPECT_EQ(out[size], '#');  // nothing past the buffer
    }
}

}  // namespace
}  // namespace ictag
