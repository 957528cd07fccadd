// The progress line's blanking where the terminal takes escape sequences and
// where it does not (a Windows console without virtual-terminal mode).
#include <gtest/gtest.h>

#include <string>

#include "cli/Terminal.h"

namespace ictag::cli {
namespace {

TEST(TerminalLine, EscapesWhereTakenElseSpacesOverEveryColumnShown) {
    struct Case {
        std::string shown;
        int columns;
    };
    const Case cases[] = {
        {"", 0},
        {"block 12/64", 11},
        {"card 3: カードを待っています", 8 + 2 * 10},  // full-width kana and kanji: two columns
        {"ｶｰﾄﾞ", 4},                                   // half-width katakana: one
        {"é\t", 1},                                    // a control character takes none
        {"\xE3\x81", 2},                               // a cut sequence: a column a byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TerminalColumns(c.shown), c.columns) << c.shown;
        EXPECT_EQ(ClearLineText(c.shown, true), "\r\033[K") << c.shown;
        const std::string plain = ClearLineText(c.shown, false);
        EXPECT_EQ(plain, c.shown.empty() ? "" : "\r" + std::string(c.columns, ' ') + "\r") << c.shown;
        EXPECT_EQ(plain.find('\033'), std::string::npos);
    }
}

}  // namespace
}  // namespace ictag::cli
