/*
 * Pins down the text layout of a 256-byte tag image. It is split into 16 lines of 16 bytes, each
 * with 32 hex digits and, in the dump, two spaces and 16 characters. The caller chooses the line
 * end, so line lengths differ between the tests.
 */
#include "tag/TagDump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ictag {
namespace {

TEST(TagDump, BlankTag) {
    std::uint8_t bytes[256] = {};
    std::string line = std::string(32, '0') + "  " + std::string(16, '.') + "\r\n";
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += line;
    std::string dump = FormatTagDump(bytes, "\r\n");
    // 16 lines of 32 + 2 + 16 + 2 characters.
    EXPECT_EQ(dump.size(), 832u);
    EXPECT_EQ(dump, expected);
}

TEST(TagDump, CharactersAndLineOrder) {
    std::uint8_t bytes[256] = {};
    std::memcpy(bytes, "OS7c", 4);
    // 0x20 and 0x7E are the two ends of printable ASCII; 0x7F and the bytes above it turn into
    // dots.
    bytes[4] = 0x20;  // space: printable
    bytes[5] = 0x7E;  // '~'
    bytes[6] = 0x7F;
    bytes[7] = 0x82;  // a Shift-JIS pair: one dot per byte
    bytes[8] = 0xA0;
    bytes[9] = 0xFF;
    bytes[255] = 0xAB;
    std::string dump = FormatTagDump(bytes, "\n");
    EXPECT_EQ(dump.substr(0, 51), "4F533763207E7F82A0FF000000000000  OS7c ~..........\n");
    EXPECT_EQ(dump.size(), 16u * 51u);
    EXPECT_EQ(dump.substr(15 * 51), "000000000000000000000000000000AB  ................\n");
}

TEST(TagDump, TheHexFormIsTheDumpWithoutItsCharacters) {
    std::uint8_t bytes[256];
    // Counting down from 255 gives each byte value once, so swapped lines or bytes would show.
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(255 - i);
    const std::string hex = FormatTagHex(bytes, "\r\n");
    const std::string dump = FormatTagDump(bytes, "\r\n");
    ASSERT_EQ(hex.size(), 16u * 34u);
    EXPECT_EQ(hex.substr(0, 34), "FFFEFDFCFBFAF9F8F7F6F5F4F3F2F1F0\r\n");
    for (int line = 0; line < 16; ++line) {
        EXPECT_EQ(hex.substr(34 * line, 32), dump.substr(52 * line, 32)) << line;
        EXPECT_EQ(hex.substr(34 * line + 32, 2), "\r\n") << line;
    }
}

}  // namespace
}  // namespace ictag
