// What the main dialog shows at every start: the texts of its edits and the
// items and selections of its three combo boxes.
#pragma once

#include <array>
#include <span>

namespace ictag {

struct StartText {
    int id;
    const char* text;  // UTF-8
};

// The eight edits bound to start texts, in binding order.
std::span<const StartText> StartTexts();

struct ComboStart {
    int id;
    std::array<const char*, 4> items;  // inserted at positions 0 to 3
    int selected;
};

// In the order in which the dialog fills them.
std::span<const ComboStart> ComboStarts();

}  // namespace ictag
