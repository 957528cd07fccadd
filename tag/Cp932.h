// Code page 932 (Shift-JIS as Windows has it): every text that goes to a tag
// is stored in it. Texts come in and go out as UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ictag {

// Length of the well-formed UTF-8 sequence at the start of `s`, with its
// scalar value in `c`, or 0 when there is none (stray continuation byte,
// overlong form, surrogate, beyond U+10FFFF, cut short).
std::size_t DecodeUtf8(std::string_view s, char32_t& c);

// Appends the UTF-8 form of the scalar value `c`.
void AppendUtf8(char32_t c, std::string& out);

// UTF-8 to code page 932, through the platform's converter (tag/Cp932Encoder.h)
// after the twin table (tag/Cp932Twins.h), so that Linux and Windows write
// the same bytes. Returns true and sets `out` when every
// character has a code; otherwise returns false, leaves `out` empty and sets
// `offending` to the first character without a code, in UTF-8 (a byte that is
// not valid UTF-8 is given as "\xNN"). Nothing is ever replaced by "?".
bool Utf8ToCp932(std::string_view utf8, std::string& out, std::string& offending);

// Code page 932 to UTF-8 through the platform's converter. Returns true when
// the whole text is made of code page 932 characters; otherwise false, with
// `out` still holding the whole text, each byte that begins no character
// given as "\xNN".
bool Cp932ToUtf8(std::string_view cp932, std::string& out);

// True for a byte that begins a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// in the first half of a double-byte character.
std::size_t Cp932PrefixLength(std::string_view text, std::size_t maxBytes);

}  // namespace ictag
