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
    char out[320];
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
        {kNoProgress, 0, 0, "ictag: SIGINT で停止しました"},
        {scan, 0, 31, "ictag: SIGINT で停止しました（リーダーを探している途中、ポート 0 / 31）"},
        {scan, 30, 31, "ictag: SIGINT で停止しました（リーダーを探している途中、ポート 30 / 31）"},
        {scan, 31, 31, "ictag: SIGINT で停止しました（リーダーが見つかった後）"},
        {write, 0, 64,
         "ictag: SIGINT で停止しました（カードへの書き込み中、受け付けられたブロック 0 / 64。カードは変わっていません）"},
        {write, 1, 64,
         "ictag: SIGINT で停止しました（カードへの書き込み中、受け付けられたブロック 1 / "
         "64。カードには途中までの書き込みが残っています）"},
        {write, 64, 64, "ictag: SIGINT で停止しました（カードへの書き込み中、受け付けられたブロック 64 / 64）"},
        {dump, 0, 16, "ictag: SIGINT で停止しました（カードの読み取り中、読み取り 0 / 16 回済み）"},
        {dump, 16, 16, "ictag: SIGINT で停止しました（カードの読み取り中、読み取り 16 / 16 回済み）"},
        // A run that waits for its next card: nothing of the card before.
        {kStopWaitingForCard, 3, 0, "ictag: SIGINT で停止しました（カード 3 を待つ間）"},
        {kStopWaitingForRow, 17, 0, "ictag: SIGINT で停止しました（行 17 を待つ間）"},
        // The dialog between commands: the last command's progress is over.
        {kStopIdle, 16, 16, "ictag: SIGINT で停止しました（操作を待つ間）"},
    };
    for (const Case& c : cases) EXPECT_EQ(Message("SIGINT", c.kind, c.done, c.total), c.said);
}

// The longest message fits the handlers' buffers; a shorter buffer cuts it
// between two characters, never inside one.
TEST(StopMessage, IsCutAtTheBufferEndBetweenTwoCharacters) {
    const std::string whole = Message("Ctrl+C", static_cast<int>(ProgressKind::Write), 12, 64);
    char longest[512];
    EXPECT_LT(FormatStopMessage(longest, sizeof longest, "ictag-dirora", "コンソールのクローズ",
                                static_cast<int>(ProgressKind::Write), 12, 64),
              320 - 1);
    for (int size : {1, 2, 20, 30, 31, 32, static_cast<int>(whole.size()), static_cast<int>(whole.size()) + 1}) {
        char out[320];
        std::memset(out, '#', sizeof out);
        const int length = FormatStopMessage(out, size, "ictag", "Ctrl+C", static_cast<int>(ProgressKind::Write), 12,
                                             64);
        SCOPED_TRACE(size);
        EXPECT_LE(length, std::min(size - 1, static_cast<int>(whole.size())));
        EXPECT_GT(length, size - 1 - 3);  // at most a character short of the room
        EXPECT_EQ(std::string(out), whole.substr(0, static_cast<std::size_t>(length)));
        // The next byte of the whole message begins a character.
        if (length < static_cast<int>(whole.size())) {
            EXPECT_NE(static_cast<unsigned char>(whole[length]) & 0xC0, 0x80);
        }
        EXPECT_EQ(out[size], '#');  // nothing past the buffer
    }
}

}  // namespace
}  // namespace ictag
