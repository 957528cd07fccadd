#include "tag/Cp932Encoder.h"

#include <iconv.h>

namespace ictag {
namespace {

iconv_t Descriptor(void* state) { return static_cast<iconv_t>(state); }

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

}  // namespace

Cp932Encoder::Cp932Encoder() : state_(iconv_open("CP932", "UTF-32LE")) {}

Cp932Encoder::~Cp932Encoder() {
    if (Ok()) iconv_close(Descriptor(state_));
}

bool Cp932Encoder::Ok() const { return Descriptor(state_) != kNoDescriptor; }

bool Cp932Encoder::Append(char32_t c, std::string& out) {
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
    out.append(code, static_cast<std::size_t>(dst - code));
    return true;
}

}  // namespace ictag
