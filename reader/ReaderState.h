// What the reader link keeps across operations, for the whole process: the
// program creates one, and a test starts with a fresh one.
#pragma once

#include <cstdint>

#include "platform/CustomerId.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderFrame.h"

namespace ictag {

struct ReaderState {
    // Zero until a handshake's first reply passes its check.
    CustomerId customerId{};
    // Where the handshake and the card poll collect their replies.
    std::uint8_t replyBuffer[kReplyBufferSize]{};
    // The handshake's second request; it carries the customer ID of the last
    // first reply that passed the check (AA 55 before that).
    std::uint8_t customerIdRequest[kCustomerIdRequestSize]{};
    // Set by a failed first exchange while clear: try the same port once more.
    std::int32_t handshakeRetry = 0;
    // Set when the last card poll found the port hung up (the reader is
    // gone): nothing of the command reached the card.
    bool pollHungUp = false;

    ReaderState();
};

}  // namespace ictag
