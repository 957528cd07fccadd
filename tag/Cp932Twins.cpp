#include "tag/Cp932Twins.h"

#include <algorithm>
#include <iterator>

namespace ictag {

const Cp932Twin kCp932Twins[] = {
    {U'\u00A2', U'\uFFE0'},  // ¢ -> ￠ FULLWIDTH CENT SIGN, 81 91
    {U'\u00A3', U'\uFFE1'},  // £ -> ￡ FULLWIDTH POUND SIGN, 81 92
    {U'\u00AC', U'\uFFE2'},  // ¬ -> ￢ FULLWIDTH NOT SIGN, 81 CA
    {U'\u2016', U'\u2225'},  // ‖ -> ∥ PARALLEL TO, 81 61
    {U'\u2212', U'\uFF0D'},  // − -> － FULLWIDTH HYPHEN-MINUS, 81 7C
    {U'\u301C', U'\uFF5E'},  // 〜 -> ～ FULLWIDTH TILDE, 81 60
};
const std::size_t kCp932TwinCount = std::size(kCp932Twins);

char32_t Cp932TwinOf(char32_t c) {
    const Cp932Twin* end = kCp932Twins + kCp932TwinCount;
    const Cp932Twin* it =
        std::lower_bound(kCp932Twins, end, c, [](const Cp932Twin& t, char32_t v) { return t.from < v; });
    return it != end && it->from == c ? it->to : c;
}

}  // namespace ictag
