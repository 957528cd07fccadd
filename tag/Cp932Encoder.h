// The platform's converters to and from code page 932, one character at a time:
// iconv on Linux (tag/posix), WideCharToMultiByte on Windows (tag/win32).
// Utf8ToCp932 (tag/Cp932.cpp) walks the text, maps each character through
// the twin table (tag/Cp932Twins.h) and hands it to this.
#pragma once

#include <string>
#include <string_view>

namespace ictag {

class Cp932Encoder {
public:
    Cp932Encoder();
    ~Cp932Encoder();
    Cp932Encoder(const Cp932Encoder&) = delete;
    Cp932Encoder& operator=(const Cp932Encoder&) = delete;

    // False when the platform has no converter; only ASCII, which code page
    // 932 shares, can then be vouched for.
    bool Ok() const;

    // Appends the code of `c` (a Unicode scalar value) to `out`. False, and
    // `out` unchanged, when code page 932 has no code for it.
    bool Append(char32_t c, std::string& out);

private:
    void* state_;  // the platform's converter
};

// The platform's converter from code page 932, one character at a time.
class Cp932Decoder {
public:
    Cp932Decoder();
    ~Cp932Decoder();
    Cp932Decoder(const Cp932Decoder&) = delete;
    Cp932Decoder& operator=(const Cp932Decoder&) = delete;

    bool Ok() const;

    // The Unicode scalar value of the one character `code` (1 or 2 bytes)
    // in `c`. False when code page 932 has no such character.
    bool Decode(std::string_view code, char32_t& c);

private:
    void* state_;
};

}  // namespace ictag
