/*
 * Zeroes the whole form first, so the settings must come after.
 */
#include "tag/TagForm.h"

#include <cstring>

namespace ictag {

void ResetTagForm(TagForm& form) {
    std::memset(&form, 0, sizeof form);
    form.volume = 3;
    form.soundType = 0;
    form.ledPattern = 3;
}

}  // namespace ictag
