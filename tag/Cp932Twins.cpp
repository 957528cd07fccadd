#include "tag/Cp932Twins.h"

#include <algorithm>
#include <iterator>

namespace ictag {

// Found by converting every character of the Basic Multilingual Plane with
// both converters (glibc's "CP932" and WideCharToMultiByte(932) with
// WC_NO_BEST_FIT_CHARS) and comparing.
const Cp932Twin kCp932Twins[] = {
    {U'\u00A2', U'\uFFE0'},  // ¢ CENT SIGN -> ￠ FULLWIDTH, 81 91
    {U'\u00A3', U'\uFFE1'},  // £ POUND SIGN -> ￡ FULLWIDTH, 81 92
    {U'\u00A5', U'\u005C'},  // ¥ YEN SIGN -> 5C, the yen sign of JIS X 0201
    {U'\u00AC', U'\uFFE2'},  // ¬ NOT SIGN -> ￢ FULLWIDTH, 81 CA
    {U'\u2014', U'\u2015'},  // — EM DASH -> ― HORIZONTAL BAR, 81 5C
    {U'\u2016', U'\u2225'},  // ‖ DOUBLE VERTICAL LINE -> ∥ PARALLEL TO, 81 61
    {U'\u203E', U'\u007E'},  // ‾ OVERLINE -> 7E, the overline of JIS X 0201
    {U'\u2212', U'\uFF0D'},  // − MINUS SIGN -> － FULLWIDTH HYPHEN-MINUS, 81 7C
    {U'\u301C', U'\uFF5E'},  // 〜 WAVE DASH -> ～ FULLWIDTH TILDE, 81 60
};
const std::size_t kCp932TwinCount = std::size(kCp932Twins);

char32_t Cp932TwinOf(char32_t c) {
    const Cp932Twin* end = kCp932Twins + kCp932TwinCount;
    const Cp932Twin* it = std::lower_bound(kCp932Twins, end, c,
                                           [](const Cp932Twin& t, char32_t v) { return t.from < v; });
    return it != end && it->from == c ? it->to : c;
}

bool IsCp932WindowsOnly(char32_t c) { return c == U'\u0080' || (c >= U'\uF8F0' && c <= U'\uF8F3'); }

}  // namespace ictag
