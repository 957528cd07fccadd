#include "cli/Terminal.h"

#include <cstdint>

namespace ictag::cli {
namespace {

bool IsWide(std::uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::string ClearLineText(std::string_view shown, bool escapes) {
    if (escapes) return "\r\033[K";
    if (shown.empty()) return "";
    return "\r" + std::string(static_cast<std::size_t>(TerminalColumns(shown)), ' ') + "\r";
}

int TerminalColumns(std::string_view text) {
    int columns = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length of the sequence by its lead byte; a stray byte is one column.
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (lead < 0xC0 || length > text.size() - i) {
            columns += lead < 0x20 ? 0 : 1;
            ++i;
            continue;
        }
        std::uint32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < length; ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        columns += IsWide(c) ? 2 : 1;
        i += length;
    }
    return columns;
}

}  // namespace ictag::cli
