// Identifying the card that lies on the reader.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Operator.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "reader/ReaderState.h"

namespace ictag {

inline constexpr const char* kNoCardMessage =
    "ICカードを正しく読み取れません。ICカードの位置を確認してください。もしくは対応していないICカードである可能性があります。";

// One poll: true with `reroId` set when a card answered; `reroId` is
// unchanged otherwise.
bool PollReroId(ReaderLink& link, ReaderState& state, ReroId& reroId);
// The same, for a run that waits for a card and polls again anyway: with the
// fast link, a refusal that came whole is taken as "no card" at once
// (ReaderLink::ExchangeTakingRefusal).
bool PollForCard(ReaderLink& link, ReaderState& state, ReroId& reroId);

// Polls for the card until one answers or the operator chooses Cancel at the
// retry prompt. 1: `reroId` holds the card's ID. 0: the operator gave up, or
// the port hung up (then without a prompt, and `state.pollHungUp` is set);
// `reroId` is unchanged.
int ReadReroId(Operator& op, ReaderLink& link, ReaderState& state, ReroId& reroId);

// The card ID as 16 upper-case hexadecimal digits, first byte first.
std::string FormatReroId(const ReroId& reroId);

}  // namespace ictag
