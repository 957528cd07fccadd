/*
 * Walks the text once, front to back, copying printable ASCII and well-formed UTF-8 and writing
 * the rest as backslash escapes. SequenceLength decides whether a byte of 0x80 or more starts a
 * valid character. A backslash already in the text is copied unchanged, so the result cannot be
 * reliably turned back into the input.
 */
#include "platform/ShownText.h"

#include <cstdio>

namespace ictag {
namespace {

// Length of the UTF-8 sequence at `s` (2 to 4 bytes, well formed), or 0.
std::size_t SequenceLength(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b = byte(0);
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so they count
    // as no lead, like a stray continuation byte.
    const std::size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    // Overlong forms, surrogates and what lies beyond U+10FFFF.
    if ((b == 0xE0 && byte(1) < 0xA0) || (b == 0xED && byte(1) >= 0xA0) || (b == 0xF0 && byte(1) < 0x90) ||
        (b == 0xF4 && byte(1) >= 0x90))
        return 0;
    return n;
}

}  // namespace

std::string ShownText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[12];
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if (b == '\n') out += "\\n";
            else if (b == '\r')
                out += "\\r";
            else if (b == '\t')
                out += "\\t";
            else if (b < 0x20 || b == 0x7F) {
                std::snprintf(escape, sizeof escape, "\\x%02X", b);
                out += escape;
            } else {
                out += static_cast<char>(b);
            }
            ++i;
            continue;
        }
        const std::size_t n = SequenceLength(text.substr(i));
        // Only this byte is escaped and the scan resumes at the next: E3 81 41 becomes
        // "\xE3\x81A", so the readable A survives.
        if (n == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", b);
            out += escape;
            ++i;
        } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            // U+0080 to U+009F: the C1 controls, CSI among them.
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
            out += escape;
            i += 2;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace ictag
