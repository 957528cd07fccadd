// The 256-byte tag image that a card stores, block n holding bytes 4n to
// 4n+3, and its builder.
#pragma once

#include <cstdint>

#include "platform/Operator.h"
#include "tag/TagForm.h"

namespace ictag {

inline constexpr int kTagImageSize = 256;
inline constexpr int kTagBlockSize = 4;
inline constexpr int kTagBlockCount = kTagImageSize / kTagBlockSize;

// Turns the form into the tag image: keyword processing (which may ask the
// operator to confirm), the popup's line end, the five length rules, then
// the layout. Returns 1 with `image` fully written; 0 when the operator chose
// Cancel or a rule failed and its message was shown (OK only). On 0 `image`
// is untouched. The form keeps the changes made on the way (keyword fields,
// replaced keywords, the popup's line end).
int BuildTagImage(Operator& op, TagForm& form, const CustomerId& id, std::uint8_t (&image)[kTagImageSize]);

}  // namespace ictag
