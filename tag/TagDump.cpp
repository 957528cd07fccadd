#include "tag/TagDump.h"

#include "platform/HexText.h"

namespace ictag {

std::string FormatTagDump(const std::uint8_t* bytes, const char* lineEnd) {
    std::string text;
    for (int line = 0; line < 16; ++line) {
        const std::uint8_t* row = bytes + 16 * line;
        AppendHexDigits(text, row, 16);
        text += "  ";
        for (int i = 0; i < 16; ++i) text += row[i] >= 0x20 && row[i] <= 0x7E ? static_cast<char>(row[i]) : '.';
        text += lineEnd;
    }
    return text;
}

}  // namespace ictag
