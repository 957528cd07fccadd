// The operator's entries for one tag, as code page 932 byte strings.
#pragma once

#include <cstdint>

namespace ictag {

inline constexpr int kTextField = 240;  // bytes, terminating zero included

struct TagForm {
    char url[kTextField];
    char popup[kTextField];
    std::int32_t mailEnabled;
    char mailTo[kTextField];
    char mailCc[kTextField];
    char mailTitle[kTextField];
    char mailBody[kTextField];
    std::int32_t urlHasIdm;
    std::int32_t urlHasCounter;
    std::int32_t mailHasIdm;
    std::int32_t mailHasCounter;
    std::int32_t urlFieldOffset;
    std::int32_t mailFieldOffset;
    std::uint8_t volume;
    std::uint8_t soundType;
    std::uint8_t ledPattern;
    std::int32_t initRero;
};

// The start values: empty texts, mail off, keyword fields 0, volume 3,
// sound type 0, LED pattern 3, no initialisation card.
void ResetTagForm(TagForm& form);

}  // namespace ictag
