/*
 * Works out in pixels where texts too wide for their places go, how the status line shares its
 * width, and how large a font a long line can have. LayOutTexts takes each text's bounds from the
 * controls beside it, lets FitTextPlace grow it, and then aligns the labels. No state is kept:
 * each result comes from the arguments alone. Right and bottom edges are inclusive, hence the +1
 * and -1 terms.
 */
#include "app/common/TextFit.h"

#include <algorithm>

namespace ictag {
namespace {

bool IsText(const ControlResource& r) { return r.kind == ControlKind::Label || r.kind == ControlKind::CheckBox; }

bool OverlapsVertically(const PixelRect& a, const PixelRect& b) { return a.y <= b.Bottom() && b.y <= a.Bottom(); }

int CentreX(const PixelRect& r) { return (r.x + r.Right()) / 2; }

// Moves the left edge and keeps the right one: x 10, w 20 set to left 4 gives w 26, and the last
// column stays 29.
void SetLeft(PixelRect& r, int left) {
    r.w += r.x - left;
    r.x = left;
}

}  // namespace

bool IsLaidOutText(const ControlResource& r) { return IsText(r) && !(r.style & kHidden); }

PixelRect FitTextPlace(PixelRect place, int need, bool alignRight, int leftBound, int rightBound) {
    if (need <= place.w) return place;
    PixelRect fitted = place;
    if (alignRight) {
        SetLeft(fitted, std::max(leftBound, place.Right() + 1 - need));
        return fitted;
    }
    // Grows right first, then left for what is still lacking. With x 10, w 20, need 30 and
    // rightBound 34, the width becomes 25; the left edge then moves to 5, if leftBound allows, for
    // the full 30.
    fitted.w = std::min(rightBound, std::max(place.Right(), place.x + need - 1)) - fitted.x + 1;
    if (fitted.w < need) SetLeft(fitted, std::max(leftBound, fitted.Right() + 1 - need));
    return fitted;
}

std::vector<TextPlace> LayOutTexts(std::span<const ControlResource> table, std::span<const PixelRect> places,
                                   std::span<const int> needs, int margin, int formRight) {
    std::vector<TextPlace> out(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) out[i].place = places[i];
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ControlResource& r = table[i];
        if (!IsLaidOutText(r)) continue;
        int leftBound = margin, rightBound = formRight;
        const PixelRect* left = nullptr;
        const PixelRect* right = nullptr;
        const ControlResource* rightRow = nullptr;
        for (std::size_t j = 0; j < table.size(); ++j) {
            const ControlResource& o = table[j];
            // Other texts, group frames and hidden rows set no bounds; a frame encloses its texts
            // and would leave them no room.
            if (IsText(o) || o.kind == ControlKind::GroupBox || (o.style & kHidden)) continue;
            const PixelRect& g = places[j];
            if (!OverlapsVertically(g, out[i].place)) continue;
            if (CentreX(g) < CentreX(out[i].place)) {
                leftBound = std::max(leftBound, g.Right() + 1 + margin);
                if (!left || g.Right() > left->Right()) left = &g;
            } else {
                rightBound = std::min(rightBound, g.x - 1 - margin);
                if (!right || g.x < right->x) {
                    right = &g;
                    rightRow = &o;
                }
            }
        }
        out[i].place = FitTextPlace(out[i].place, needs[i], (r.style & kAlignRight) != 0, leftBound, rightBound);
        if (r.kind != ControlKind::Label) continue;
        const PixelRect* owner = right ? right : left;
        // Beside a control with its text at the top, the label keeps its own height; centring
        // would move it away from the first line.
        if (owner && !(right && (rightRow->style & kAlignTop))) {
            out[i].place.y = owner->y;
            out[i].place.h = owner->h;
            out[i].centred = true;
        }
    }
    // Left-aligned labels at the same x in the table line up on the leftmost.
    const auto lineUp = [&](std::size_t k) {
        return table[k].kind == ControlKind::Label && !(table[k].style & (kAlignRight | kHidden));
    };
    std::vector<int> lefts(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) lefts[i] = out[i].place.x;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!lineUp(i)) continue;
        int x = lefts[i];
        for (std::size_t j = 0; j < table.size(); ++j) {
            // Groups go by the table's x, not by pixels, so labels that grew by different amounts
            // still meet: lefts of 12 and 8 both become 8.
            if (lineUp(j) && table[j].place.x == table[i].place.x) x = std::min(x, lefts[j]);
        }
        SetLeft(out[i].place, x);
    }
    return out;
}

StatusLinePlaces LayOutStatusLine(const StatusLineNeeds& n) {
    StatusLinePlaces p;
    p.progress = std::min(n.progress, n.width);
    p.outcome = std::max(0, n.width - p.progress);  // the rest of its row, which its text needs at most
    p.counter = std::min(n.counter, n.width);
    // With width 400, counter 250, reader 200 and readerLeast 80 the reader gets 150; with counter
    // 350 it gets 80 and not 50.
    p.reader = std::max(std::min(n.reader, n.width - p.counter), std::min(n.readerLeast, n.width));
    return p;
}

int LargeLineFontPixels(int large, int least, int need, int room) {
    // The second test keeps a need of zero out of the division when room is negative.
    if (need <= room || need <= 0) return large;
    // Large 24, room 300 and need 400 give 18. The product is taken in long long so that it cannot
    // overflow an int, and the division rounds down.
    return std::max(least, static_cast<int>(static_cast<long long>(large) * room / need));
}

}  // namespace ictag
