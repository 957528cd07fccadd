// Japanese texts in the fonts at hand (the Gothic fonts of Linux, and those
// that stand in for the dialog font under Wine) are wider, against the
// average Latin letter that sets the dialog unit, than the layout allows for.
// A label or checkbox whose text does not fit grows: a right-aligned one to
// the left; a label (left-aligned) first to the left, into the margin, so
// that the control beside it does not cover its end, and only then to the
// right; a checkbox to the right. Nothing runs past the form's right margin:
// it moves left instead of being cut there. Each dialog lays what grew below
// the other controls.
#pragma once

#include "app/DialogResources.h"

namespace ictag {

// The form's margin at the right, as the mail group frame leaves it.
inline constexpr int kRightMarginDu = 7;

struct PixelRect {
    int x, y, w, h;
};

// The place, in pixels, of row `r` whose text needs `need` pixels; `right`
// is the last pixel column it may cover.
PixelRect FitTextPlace(const ControlResource& r, PixelRect place, int need, int right);

}  // namespace ictag
