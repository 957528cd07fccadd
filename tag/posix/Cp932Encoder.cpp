/*
 * Converts one character at a time between UTF-32 and code page 932 through iconv. Each object
 * opens its own descriptor when constructed and closes it when destroyed. Opening can fail, so
 * Ok() must be asked before Append or Decode, which use the descriptor unchecked.
 */
#include "tag/Cp932Encoder.h"

#include <iconv.h>

namespace ictag {
namespace {

iconv_t Descriptor(void* state) { return static_cast<iconv_t>(state); }

// iconv_open reports failure with this value, not with null.
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

}  // namespace

Cp932Encoder::Cp932Encoder() : state_(iconv_open("CP932", "UTF-32LE")) {}

Cp932Encoder::~Cp932Encoder() {
    if (Ok()) iconv_close(Descriptor(state_));
}

bool Cp932Encoder::Ok() const { return Descriptor(state_) != kNoDescriptor; }

bool Cp932Encoder::Append(char32_t c, std::string& out) {
    // The bytes are laid out lowest first by hand, to match UTF-32LE whatever the host's byte
    // order.
    char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), static_cast<char>((c >> 16) & 0xFF),
                  static_cast<char>((c >> 24) & 0xFF)};
    char code[8];
    char* src = in;
    std::size_t srcLeft = sizeof in;
    char* dst = code;
    std::size_t dstLeft = sizeof code;
    if (iconv(Descriptor(state_), &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return false;
    // glibc drops some characters without a word (the tag characters
    // U+E0000 to U+E007F); a character that gives no byte is not written.
    if (dst == code) return false;
    // Reached only after a successful conversion, so `out` is unchanged on failure.
    out.append(code, static_cast<std::size_t>(dst - code));
    return true;
}

Cp932Decoder::Cp932Decoder() : state_(iconv_open("UTF-32LE", "CP932")) {}

Cp932Decoder::~Cp932Decoder() {
    if (Ok()) iconv_close(Descriptor(state_));
}

bool Cp932Decoder::Ok() const { return Descriptor(state_) != kNoDescriptor; }

// Looks at the first two bytes at most. Two single-byte characters such as "AB" give 8 bytes and
// are refused, as is empty input, which gives none.
bool Cp932Decoder::Decode(std::string_view code, char32_t& c) {
    char in[2];
    const std::size_t n = code.size() < sizeof in ? code.size() : sizeof in;
    for (std::size_t i = 0; i < n; ++i) in[i] = code[i];
    unsigned char value[8];
    char* src = in;
    std::size_t srcLeft = n;
    char* dst = reinterpret_cast<char*>(value);
    std::size_t dstLeft = sizeof value;
    iconv(Descriptor(state_), nullptr, nullptr, nullptr, nullptr);  // a fresh start for each character
    if (iconv(Descriptor(state_), &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1) || srcLeft != 0)
        return false;
    // Exactly one character.
    if (dst != reinterpret_cast<char*>(value) + 4) return false;
    c = static_cast<char32_t>(value[0]) | static_cast<char32_t>(value[1]) << 8 | static_cast<char32_t>(value[2]) << 16 |
        static_cast<char32_t>(value[3]) << 24;
    return true;
}

}  // namespace ictag
