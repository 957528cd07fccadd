#include "tag/TagDump.h"

namespace ictag {

std::string FormatTagDump(const std::uint8_t* bytes, const char* lineEnd) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (int line = 0; line < 16; ++line) {
        const std::uint8_t* row = bytes + 16 * line;
        for (int i = 0; i < 16; ++i) {
            text += kHex[row[i] >> 4];
            text += kHex[row[i] & 0x0F];
        }
        text += "  ";
        for (int i = 0; i < 16; ++i) text += row[i] >= 0x20 && row[i] <= 0x7E ? static_cast<char>(row[i]) : '.';
        text += lineEnd;
    }
    return text;
}

}  // namespace ictag
