/*
 * Polls the reader for a card and copies the ID out of the shared reply buffer only when the reply
 * has exactly the expected data length, so a failed poll leaves the caller's ID as it was.
 */
#include "rero/ReroIdentification.h"

#include <cstring>

#include "platform/HexText.h"

namespace ictag {

bool PollReroId(ReaderLink& link, ReaderState& state, ReroId& reroId) {
    if (link.ExchangeFrame(ReroPollRequest, state.replyBuffer) != kPollReplyDataLength) return false;
    std::memcpy(reroId, state.replyBuffer + kPollReplyIdAt, sizeof reroId);
    return true;
}

bool PollForCard(ReaderLink& link, ReaderState& state, ReroId& reroId) {
    if (link.ExchangeTakingRefusal(ReroPollRequest, state.replyBuffer) != kPollReplyDataLength) return false;
    std::memcpy(reroId, state.replyBuffer + kPollReplyIdAt, sizeof reroId);
    return true;
}

int ReadReroId(Operator& op, ReaderLink& link, ReaderState& state, ReroId& reroId) {
    // Cleared on entry because the state outlives the call: a return of 0 with the flag still
    // false then means that the operator chose Cancel.
    state.pollHungUp = false;
    for (;;) {
        if (PollReroId(link, state, reroId)) return 1;
        // A reader that is gone has no card to ask the operator about.
        if (link.Line().HungUp()) {
            state.pollHungUp = true;
            return 0;
        }
        if (op.MessageBox(kNoCardMessage, Buttons::RetryCancel) == Answer::Cancel) return 0;
    }
}

std::string FormatReroId(const ReroId& reroId) { return HexDigits(reroId, sizeof reroId); }

}  // namespace ictag
