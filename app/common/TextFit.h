// Japanese texts in the fonts at hand (the Gothic fonts of Linux, and those
// that stand in for the dialog font under Wine) are wider, against the
// average Latin letter that sets the dialog unit, than the layout allows for.
// Both dialogs lay their labels and checkboxes out by the rule here, in
// pixels, from the places their controls got from the resource table.
#pragma once

#include <span>
#include <vector>

#include "app/common/DialogResources.h"

namespace ictag {

// The form's margin at the right, as the mail group frame leaves it.
inline constexpr int kRightMarginDu = 7;

// The least gap, in dialog units, that a text keeps from the window's edge
// and from the control beside it.
inline constexpr int kTextMarginDu = 2;

// Whether LayOutTexts lays the row out: a label or a checkbox that is not
// hidden. Every other row keeps the place the dialog gave it.
bool IsLaidOutText(const ControlResource& r);

struct PixelRect {
    int x, y, w, h;
    int Right() const { return x + w - 1; }   // last column
    int Bottom() const { return y + h - 1; }  // last row
};

// Where a text that needs `need` pixels goes when `place` (from the
// resources) is too narrow for it, between the pixels `leftBound` and
// `rightBound` (both inclusive): a right-aligned text grows to the left; any
// other keeps its left edge and grows to the right, and moves left once it
// reaches `rightBound`. A place wide enough stays as it is.
PixelRect FitTextPlace(PixelRect place, int need, bool alignRight, int leftBound, int rightBound);

struct TextPlace {
    PixelRect place;
    bool centred = false;  // a label to be centred vertically in its place
};

// The places of every row of `table`, given the places the dialog made
// (`places`, by row) and the pixels each label's or checkbox's text needs
// (`needs`, by row; others are not read). A text whose place is too narrow
// grows (FitTextPlace) within what its row leaves it: `margin` pixels from
// the form's left edge and from the visible controls beside it, and nothing
// past `formRight`. Labels that the table puts at the same x then share their
// left edge (right-aligned ones keep their common right edge). A label is
// centred vertically on the control it belongs to: the next one to its right
// on its row, else the one to its left (a hint after its control); a tall
// edit that shows its text at the top keeps its label on its first line.
// Every other control, and what is hidden, keeps its place.
std::vector<TextPlace> LayOutTexts(std::span<const ControlResource> table, std::span<const PixelRect> places,
                                   std::span<const int> needs, int margin, int formRight);

// The status line below the form, in two rows across the form's width: the
// state or outcome of the last command at the left of the first, and a
// running command's progress bar at its right; the counter of cards written
// at the left of the second, and the reader at its right. Every part gets
// the width its text needs (each need includes the part's padding), so the
// outcome with its time and the counter with its card ID are always whole;
// only the reader's part takes what is left, down to `readerLeast` (its
// device shortened in the middle, the whole text in its tooltip).
struct StatusLineNeeds {
    int width = 0;     // the form's
    int progress = 0;  // 0 while no command runs; the outcome takes the rest
    int counter = 0;   // 0 while nothing was written
    int reader = 0, readerLeast = 0;
};
struct StatusLinePlaces {
    int outcome = 0, progress = 0;  // widths in the first row, left to right
    int counter = 0, reader = 0;    // widths in the second row
};
StatusLinePlaces LayOutStatusLine(const StatusLineNeeds& needs);

// The height in pixels of the large line's font for a text that needs `need`
// pixels in its font of `large` pixels: `large` when the text fits `room`,
// else smaller in proportion, so that the text is shown whole, but never
// below `least` (the dialog's own font).
int LargeLineFontPixels(int large, int least, int need, int room);

}  // namespace ictag
