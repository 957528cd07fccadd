// The write command: card, form, image, 64 blocks.
#pragma once

#include <cstdint>

#include "platform/Operator.h"
#include "reader/ReaderLink.h"
#include "rero/DiroraState.h"

namespace ictag {

inline constexpr int kTagBlocks = 64;

struct WriteOutcome {
    enum class Result {
        Cancelled,  // the operator gave up at the card prompt; nothing but polls was sent
        Refused,    // the form was refused (its message was shown); no block was sent
        Written,    // all 64 blocks were acknowledged
        Failed,     // block `failedBlock` was not acknowledged (its message was shown)
    };
    Result result = Result::Cancelled;
    std::uint8_t reroId[8] = {};
    int failedBlock = -1;
};

// Identifies the card, refills the form from the controls, builds the image
// and writes it as blocks 0 to 63. A block that is not acknowledged ends the
// loop, and the operator is told that the card holds a partial write.
WriteOutcome WriteTag(Operator& op, ReaderLink& link, DiroraState& state);

}  // namespace ictag
