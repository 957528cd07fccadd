// The terminal's line per reader: drawn once, each reader's line rewritten
// in place (up to it, the line, back below the board), and a printed line
// put above the board, which is then drawn again; without a terminal only
// the printed lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/ReaderBoard.h"

namespace ictag::cli {
namespace {

std::string Drawn(bool terminal, void (*draw)(ReaderBoard&)) {
    ReaderBoard board(2, terminal);
    ::testing::internal::CaptureStderr();
    draw(board);
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
}

TEST(ReaderBoard, RedrawsEachReadersLineInPlaceAndPrintsAboveIt) {
    const auto run = [](ReaderBoard& board) {
        board.SetLine(0, "r1: lay a card on the reader");
        board.SetLine(1, "r2: row 2 block 5/64");
        board.SetLine(1, "r2: row 2 block 5/64");  // unchanged: nothing drawn
        board.Print(stderr, "r1: row 1 0000000000000001 written");
        board.Close();
        board.SetLine(0, "after the run");  // nothing once closed
    };
    EXPECT_EQ(Drawn(true, run),
              "\r\033[Kr1: lay a card on the reader\n\r\033[K\n"  // the board, drawn at the first line
              "\033[1A\r\033[Kr2: row 2 block 5/64\033[1B\r"      // the second line, in place
              "\033[2A\r\033[J"                                   // the board off
              "r1: row 1 0000000000000001 written\n"              // the line above it
              "\r\033[Kr1: lay a card on the reader\n\r\033[Kr2: row 2 block 5/64\n"  // the board again
              "\033[2A\r\033[J");                                                     // off for good
    EXPECT_EQ(Drawn(false, run), "r1: row 1 0000000000000001 written\n");
}

}  // namespace
}  // namespace ictag::cli
