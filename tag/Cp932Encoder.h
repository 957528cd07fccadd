// The platform's converter to code page 932, one character at a time:
// iconv on Linux (tag/posix), WideCharToMultiByte on Windows (tag/win32).
// Utf8ToCp932 (tag/Cp932.cpp) walks the text, maps each character through
// the twin table (tag/Cp932Twins.h) and hands it to this.
#pragma once

#include <string>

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

}  // namespace ictag
