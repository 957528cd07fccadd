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

namespace {

// The hex or dump lines of `input`, into `image`: true when there are
// exactly kDumpLines of them (blank lines aside).
bool ParseTagImageText(std::string_view input, std::uint8_t (&image)[kTagImageSize]) {
    std::uint8_t bytes[kTagImageSize];
    int lines = 0;
    bool text = true;
    for (std::size_t at = 0; at < input.size() && text;) {
        std::size_t next = input.find('\n', at);
        std::string_view line = input.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at);
        at = next == std::string_view::npos ? input.size() : next + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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
    return false;
}

// A text saved with a byte order mark (Notepad's UTF-8, PowerShell 5.1's
// UTF-16 of either byte order) as the plain ASCII of its lines: the hex and
// dump lines hold nothing else. false when there is no mark, or a character
// past ASCII, or half a UTF-16 unit.
bool TextWithoutByteOrderMark(std::string_view input, std::string& text) {
    const auto byte = [&input](std::size_t i) { return static_cast<unsigned char>(input[i]); };
    if (input.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        text.assign(input.substr(3));
        return true;
    }
    if (input.size() < 2 || input.size() % 2 != 0) return false;
    int high = 0;  // which byte of a unit is the high one
    if (byte(0) == 0xFF && byte(1) == 0xFE) {
        high = 1;
    } else if (byte(0) != 0xFE || byte(1) != 0xFF) {
        return false;
    }
    text.clear();
    for (std::size_t at = 2; at < input.size(); at += 2) {
        const unsigned unit = byte(at + high) << 8 | byte(at + 1 - high);
        if (unit > 0x7F) return false;
        text += static_cast<char>(unit);
    }
    return true;
}

}  // namespace

bool ParseTagImageInput(std::string_view input, std::uint8_t (&image)[kTagImageSize], std::string& error) {
    if (ParseTagImageText(input, image)) return true;
    std::string text;
    if (TextWithoutByteOrderMark(input, text) && ParseTagImageText(text, image)) return true;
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
