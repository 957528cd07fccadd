#include "tag/Cp932.h"

#include <gtest/gtest.h>

#include "tag/Cp932Twins.h"

namespace ictag {
namespace {

std::string ToCp932(const std::string& utf8) {
    std::string out, offending;
    EXPECT_TRUE(Utf8ToCp932(utf8, out, offending)) << utf8;
    EXPECT_EQ(offending, "");
    return out;
}

TEST(Cp932, ConvertsAndCountsBytes) {
    EXPECT_EQ(ToCp932("http://a/?x=[IM]"), "http://a/?x=[IM]");
    EXPECT_EQ(ToCp932("あ"), "\x82\xA0");  // full-width: 2 bytes
    EXPECT_EQ(ToCp932("ｱ"), "\xB1");       // half-width katakana: 1 byte
    EXPECT_EQ(ToCp932("ー"), "\x81\x5B");  // trail byte that looks like '['
    EXPECT_EQ(ToCp932("ポップアップサンプル").size(), 20u);
    EXPECT_EQ(ToCp932("①"), "\x87\x40");       // NEC special character
    EXPECT_EQ(ToCp932("Привет").size(), 12u);  // Cyrillic has double-byte codes
    EXPECT_EQ(ToCp932(""), "");
}

TEST(Cp932, RefusesWhatTheCodePageLacksWithoutSubstituting) {
    struct Case {
        std::string text;
        std::string offending;
    } cases[] = {
        {"URL😀x", "😀"},
        {"a\xC3\xA9", "é"},         // Latin-1 letters are not in the code page
        {"ok\xFFtail", "\\xFF"},    // not UTF-8 at all
        {"cut\xE3\x81", "\\xE3"},   // a sequence cut short
        {"\xED\xA0\x80", "\\xED"},  // a surrogate
        // Windows alone has codes for these; both builds refuse them.
        {"a\xC2\x80", "\xC2\x80"},         // U+0080, a C1 control
        {"\xEF\xA3\xB0", "\xEF\xA3\xB0"},  // U+F8F0, private use
        {"\xEF\xA3\xB3", "\xEF\xA3\xB3"},  // U+F8F3
        // glibc would drop it without a word.
        {"x\xF3\xA0\x81\x81y", "\xF3\xA0\x81\x81"},  // U+E0041 TAG LATIN CAPITAL LETTER A
    };
    for (const Case& c : cases) {
        std::string out = "stale", offending;
        bool ok = Utf8ToCp932(c.text, out, offending);
        EXPECT_FALSE(ok) << c.text;
        EXPECT_EQ(offending, c.offending) << c.text;
        EXPECT_EQ(out, "") << c.text;
    }
}

// The same bytes on Linux and on Windows (this test runs on both), where
// glibc and Windows disagree unless the twin table maps the character.
TEST(Cp932, CharactersTheConvertersDisagreeOnGiveTheSameBytesOnBothSystems) {
    struct Case {
        const char* text;
        const char* twin;
        std::string bytes;
    } cases[] = {
        {"¢", "￠", "\x81\x91"}, {"£", "￡", "\x81\x92"}, {"¥", "\\", "\x5C"},
        {"¬", "￢", "\x81\xCA"}, {"—", "―", "\x81\x5C"},  {"‖", "∥", "\x81\x61"},
        {"‾", "~", "\x7E"},      {"−", "－", "\x81\x7C"}, {"〜", "～", "\x81\x60"},
    };
    ASSERT_EQ(std::size(cases), kCp932TwinCount);
    for (const Case& c : cases) {
        EXPECT_EQ(ToCp932(c.text), c.bytes) << c.text;
        EXPECT_EQ(ToCp932(c.twin), c.bytes) << c.twin;
    }
    EXPECT_EQ(ToCp932("〜−〜"), "\x81\x60\x81\x7C\x81\x60");
    EXPECT_EQ(Cp932TwinOf(U'\u301C'), U'\uFF5E');
    EXPECT_EQ(Cp932TwinOf(U'あ'), U'あ');
}

// Codes on which converters of code page 932 disagree: where one picks the
// NEC-selected IBM extension (ED/EE) or the NEC row 13 code, Windows and
// glibc pick the IBM extension (FA-FC) for the kanji and small roman
// numerals, and row 2 or row 13 for the rest. Pinned on both builds (this
// test runs on both), so that a change of converter on one system cannot
// make its cards differ from the other's; each of the other codes of a
// character still decodes to it.
TEST(Cp932, CodesTheConvertersDisagreeOnArePinned) {
    const struct {
        const char* text;
        std::string bytes;
    } encoded[] = {
        {"髙", "\xFB\xFC"}, {"﨑", "\xFA\xB1"}, {"ⅰ", "\xFA\x40"}, {"∵", "\x81\xE6"},
        {"≒", "\x81\xE0"},  {"㈱", "\x87\x8A"}, {"Ⅰ", "\x87\x54"}, {"纊", "\xFA\x5C"},
    };
    for (const auto& c : encoded) EXPECT_EQ(ToCp932(c.text), c.bytes) << c.text;
    const struct {
        std::string bytes;
        const char* text;
    } decoded[] = {
        {"\xED\x40", "纊"},
        {"\xEE\xE0", "髙"},
        {"\x87\x9A", "∵"},
        {"\xFA\x4A", "Ⅰ"},
    };
    for (const auto& c : decoded) {
        std::string out;
        EXPECT_TRUE(Cp932ToUtf8(c.bytes, out)) << c.text;
        EXPECT_EQ(out, c.text);
    }
}

TEST(Cp932, DecodesToUtf8AndShowsEachByteThatBeginsNoCharacter) {
    struct Case {
        std::string cp932;
        bool valid;
        std::string utf8;
    } cases[] = {
        {"", true, ""},
        {"http://a/?x=[IM]", true, "http://a/?x=[IM]"},
        {"\x82\xA0\xB1\x81\x5B\x87\x40", true, "あｱー①"},
        // Windows alone decodes these bytes (a C1 control, private use); both
        // builds refuse them.
        {"a\x80z", false, "a\\x80z"},
        {"\xA0\xFD\xFE\xFF", false, "\\xA0\\xFD\\xFE\\xFF"},
        // A lead byte whose next byte cannot follow it: the next byte is read
        // again on its own.
        {"\x82 A\x82\xA0", false, "\\x82 Aあ"},
        {"\x81\x82\x82\xA0", true, "≠あ"},  // 81 82 is a character of its own
        // A lone lead byte at the end.
        {"ab\x82", false, "ab\\x82"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(Cp932ToUtf8(c.cp932, out), c.valid) << c.utf8;
        EXPECT_EQ(out, c.utf8);
    }
}

TEST(Cp932, PrefixNeverEndsInHalfACharacter) {
    std::string text =
        "ab\x82\xA0"
        "c";  // a b あ c
    EXPECT_EQ(Cp932PrefixLength(text, 10), 5u);
    EXPECT_EQ(Cp932PrefixLength(text, 4), 4u);
    EXPECT_EQ(Cp932PrefixLength(text, 3), 2u);  // あ would be split
    EXPECT_EQ(Cp932PrefixLength(text, 2), 2u);
    std::string kana(239, '\xB1');  // half-width katakana are single bytes
    EXPECT_EQ(Cp932PrefixLength(kana, 239), 239u);
}

// A lead byte with nothing after it (bytes cut by someone else) is no pair
// to keep whole: it counts as one byte, and the prefix never reaches past
// the text. A pair's second byte is never taken for a lead byte.
TEST(Cp932, PrefixOfATextEndingInALoneLeadByte) {
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::size_t expected;
    } cases[] = {
        {"ab\x82", 10, 3},
        {"ab\x82", 3, 3},
        {"ab\x82", 2, 2},
        {"\x82", 1, 1},
        {"\x82", 0, 0},
        {"\x82\xA0\x82", 3, 3},  // あ, then a lone lead byte
        {"\x82\xA0\x82", 2, 2},
        {"\xE0", 5, 1},
        {"\x81\x81\x81\x81", 3, 2},  // ＝＝: 0x81 is a lead byte and a second byte
        {"\x81\x81\x81", 3, 3},      // ＝, then a lone lead byte
        {"a\xFC", 2, 2},
        {std::string(238, 'a') + "\x82", 239, 239},  // a text field's limit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp932PrefixLength(c.text, c.maxBytes), c.expected) << c.text.size() << " bytes, " << c.maxBytes;
    }
}

}  // namespace
}  // namespace ictag
