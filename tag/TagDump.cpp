/*
 * Writes the 256 bytes of a tag as lines of hexadecimal digits, with or without a character
 * column, and reads those texts or the raw bytes back. The parser tries the text forms first and
 * turns to the raw size only when they do not fit. Writers and parser share the line layout, so a
 * change to one side must be matched on the other.
 */
#include "tag/TagDump.h"

#include <cstring>

#include "platform/HexText.h"

namespace ictag {
namespace {

// 2 * 16 = 32 digits. A dump line needs 34 characters or more; what follows the separator is not
// compared with the digits.
constexpr std::size_t kLineDigits = 2 * kDumpLineBytes;
constexpr std::string_view kSeparator = "  ";  // the dump's, between the digits and the characters

}  // namespace

std::string FormatTagHex(const std::uint8_t* bytes, const char* lineEnd) {
    std::string text;
    for (int line = 0; line < kDumpLines; ++line) {
        AppendHexDigits(text, bytes + kDumpLineBytes * line, kDumpLineBytes);
        text += lineEnd;
    }
    return text;
}

std::string FormatTagDump(const std::uint8_t* bytes, const char* lineEnd) {
    std::string text;
    for (int line = 0; line < kDumpLines; ++line) {
        const std::uint8_t* row = bytes + kDumpLineBytes * line;
        AppendHexDigits(text, row, kDumpLineBytes);
        text += kSeparator;
        for (int i = 0; i < kDumpLineBytes; ++i)
            text += row[i] >= 0x20 && row[i] <= 0x7E ? static_cast<char>(row[i]) : '.';
        text += lineEnd;
    }
    return text;
}

bool ParseTagImageInput(std::string_view input, std::uint8_t (&image)[kTagImageSize], std::string& error) {
    // Lines are parsed into a local array, so a bad late line leaves `image` untouched.
    std::uint8_t bytes[kTagImageSize];
    int lines = 0;
    bool text = true;
    for (std::size_t at = 0; at < input.size() && text;) {
        std::size_t next = input.find('\n', at);
        std::string_view line = input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        at = next == std::string_view::npos ? input.size() : next + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Empty lines are skipped wherever they stand and do not count towards the 16.
        if (line.empty()) continue;
        // The digits, alone (hex) or followed by the separator and the characters (dump).
        if (lines == kDumpLines ||
            (line.size() != kLineDigits && (line.size() < kLineDigits + kSeparator.size() ||
                                            line.substr(kLineDigits, kSeparator.size()) != kSeparator)) ||
            !ParseHexDigits(line.substr(0, kLineDigits), bytes + kDumpLineBytes * lines, kDumpLineBytes)) {
            text = false;
            break;
        }
        ++lines;
    }
    if (text && lines == kDumpLines) {
        std::memcpy(image, bytes, sizeof bytes);
        return true;
    }
    // No clash with the text forms: their digits alone take 16 * 32 = 512 bytes.
    if (input.size() == static_cast<std::size_t>(kTagImageSize)) {
        std::memcpy(image, input.data(), sizeof image);
        return true;
    }
    static_assert(kTagImageSize == 256 && kDumpLines == 16);
    error =
        "not a tag image: wants its 256 bytes, or the 16 lines of hexadecimal digits that 'ictag image' and "
        "'ictag dump' print";
    return false;
}

}  // namespace ictag
