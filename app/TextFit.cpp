/*
 * Widens a row's rectangle until its text fits, then shifts it left off the right limit.
 */
#include "app/TextFit.h"

#include <algorithm>

namespace ictag {

PixelRect FitTextPlace(const ControlResource& r, PixelRect p, int need, int right) {
    if (need <= p.w) return p;
    const int end = p.x + p.w;  // first column past the control
    const auto growLeft = [&] {
        p.x = std::max(0, end - need);
        p.w = end - p.x;
    };
    if (r.style & kAlignRight) {
        growLeft();
        return p;
    }
    if (r.kind == ControlKind::Label) growLeft();
    p.w = std::max(p.w, need);
    if (p.x + p.w - 1 > right) p.x = right - p.w + 1;
    // An x of -5 with w 50 becomes x 0 with w 45; the right edge stays.
    if (p.x < 0) {
        p.w += p.x;
        p.x = 0;
    }
    return p;
}

}  // namespace ictag
