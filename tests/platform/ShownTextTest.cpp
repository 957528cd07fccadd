// Texts from a file or an option on the operator's terminal: control
// characters written out, everything else as it is.
#include <gtest/gtest.h>

#include <string>

#include "platform/ShownText.h"

namespace ictag {
namespace {

TEST(ShownText, WritesOutControlsAndKeepsTheRest) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"http://a.jp/?n=1", "http://a.jp/?n=1"},
        {"会員番号 0012", "会員番号 0012"},
        {"\x1B[2Jgone", "\\x1B[2Jgone"},                // ESC: a terminal's escape sequence
        {"two\r\nlines\tand", "two\\r\\nlines\\tand"},  // a cell's line end stays on one line
        {std::string("a\0b", 3), "a\\x00b"},
        {"del\x7F", "del\\x7F"},
        {"\xC2\x9B"
         "31m",
         "\\u009B31m"},                        // CSI as a C1 control
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},      // U+00A0 is no control
        {"\x82\xA0 sjis", "\\x82\\xA0 sjis"},  // not UTF-8
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},   // a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(ShownText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace ictag
