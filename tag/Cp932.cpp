/*
 * Converts text between UTF-8 and code page 932 one character at a time, and finds where a code
 * page 932 text can be cut. Each conversion call creates its own platform converter and handles
 * ASCII alone when that converter is not Ok. Encoding is all or nothing and stops at the first
 * character it cannot convert, while decoding carries on past bad bytes and reports them through
 * its return value.
 */
#include "tag/Cp932.h"

#include <cstdio>

#include "tag/Cp932Encoder.h"
#include "tag/Cp932Twins.h"

namespace ictag {

std::size_t DecodeUtf8(std::string_view s, char32_t& c) {
    if (s.empty()) return 0;
    unsigned char b = static_cast<unsigned char>(s[0]);
    c = b;
    if (b < 0x80) return 1;
    std::size_t n;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        c = b & 0x07;
    } else {
        return 0;
    }
    if (n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        unsigned char t = static_cast<unsigned char>(s[i]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // Rejects overlong forms the lead byte alone does not reveal: E0 80 AF would give 0x2F, which
    // is below 0x800.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))) return 0;
    if (c >= 0xD800 && c <= 0xDFFF) return 0;
    return n;
}

// Puts six bits in each continuation byte and the rest in the lead byte: U+00A5 becomes C2 A5.
void AppendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

std::string ByteEscape(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", b);
    return text;
}

}  // namespace

// `utf8` must not view `out` or `offending`, as both are cleared before it is read.
bool Utf8ToCp932(std::string_view utf8, std::string& out, std::string& offending) {
    out.clear();
    offending.clear();
    Cp932Encoder encoder;
    const bool haveConverter = encoder.Ok();
    for (std::size_t i = 0; i < utf8.size();) {
        const std::string_view rest = utf8.substr(i);
        char32_t c = 0;
        const std::size_t n = DecodeUtf8(rest, c);
        if (n == 0) {
            offending = ByteEscape(static_cast<unsigned char>(rest[0]));
            out.clear();
            return false;
        }
        c = Cp932TwinOf(c);
        bool converted;
        if (IsCp932WindowsOnly(c)) {
            converted = false;
        } else if (haveConverter) {
            converted = encoder.Append(c, out);
        } else {  // only ASCII, which code page 932 shares, can be vouched for
            converted = c < 0x80;
            if (converted) out += static_cast<char>(c);
        }
        if (!converted) {
            // Taken from the input rather than from `c`, which may already be the twin, so the
            // caller sees the character as typed.
            offending = std::string(rest.substr(0, n));
            out.clear();
            return false;
        }
        i += n;
    }
    return true;
}

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
    out.clear();
    Cp932Decoder decoder;
    const bool haveConverter = decoder.Ok();
    bool valid = true;
    for (std::size_t i = 0; i < cp932.size();) {
        const unsigned char b = static_cast<unsigned char>(cp932[i]);
        // A lead byte that ends the text is tried as a single byte.
        const std::size_t n = IsCp932LeadByte(b) && i + 1 < cp932.size() ? 2 : 1;
        char32_t c = 0;
        bool decoded;
        if (haveConverter) {
            // The characters only Windows has are refused on both builds.
            decoded = decoder.Decode(cp932.substr(i, n), c) && !IsCp932WindowsOnly(c);
        } else {  // without the converter only ASCII is vouched for
            decoded = n == 1 && b < 0x80;
            c = b;
        }
        if (!decoded) {
            // The byte that begins no character is shown as it is; the next
            // one may begin one.
            out += ByteEscape(b);
            valid = false;
            // Moves on one byte even when two were tried: 81 20 gives "\x81" and then a space.
            ++i;
            continue;
        }
        AppendUtf8(c, out);
        i += n;
    }
    return valid;
}

std::size_t Cp932PrefixLength(std::string_view text, std::size_t maxBytes) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t n = IsCp932LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        // With `maxBytes` 239, a double-byte character starting at offset 238 would end at 240, so
        // the result is 238.
        if (i + n > maxBytes) break;
        i += n;
    }
    return i;
}

}  // namespace ictag
