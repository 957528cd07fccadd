#include "tag/Cp932Encoder.h"

#include <windows.h>

namespace ictag {

Cp932Encoder::Cp932Encoder() : state_(nullptr) {}

Cp932Encoder::~Cp932Encoder() = default;

bool Cp932Encoder::Ok() const { return IsValidCodePage(932) != 0; }

// No best-fit mapping: a character without its own code sets usedDefault
// instead of turning into a look-alike or '?'.
bool Cp932Encoder::Append(char32_t c, std::string& out) {
    wchar_t in[2];
    int inLength = 1;
    if (c >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        inLength = 2;
    } else {
        in[0] = static_cast<wchar_t>(c);
    }
    char code[8];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, in, inLength, code, sizeof code, nullptr,
                                      &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.append(code, static_cast<std::size_t>(n));
    return true;
}

Cp932Decoder::Cp932Decoder() : state_(nullptr) {}

Cp932Decoder::~Cp932Decoder() = default;

bool Cp932Decoder::Ok() const { return IsValidCodePage(932) != 0; }

// MB_ERR_INVALID_CHARS: a byte sequence without a character fails instead
// of turning into the default character.
bool Cp932Decoder::Decode(std::string_view code, char32_t& c) {
    if (code.empty() || code.size() > 2) return false;
    wchar_t out[2];
    const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, code.data(), static_cast<int>(code.size()), out, 2);
    if (n != 1) return false;
    c = out[0];
    return true;
}

}  // namespace ictag
