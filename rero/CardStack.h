// Writing one form to a stack of cards: card after card is laid on the
// reader, written (and verified), and taken off again.
#pragma once

#include <cstdint>

#include "platform/Operator.h"
#include "reader/Clock.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "rero/DiroraState.h"
#include "rero/TagWriting.h"

namespace ictag {

// A pause after a poll that found no card, so that a reader that fails at
// once (unplugged) is not polled in a tight loop.
inline constexpr unsigned kCardWaitPauseMs = 100;

enum class StopRequest {
    None,
    AfterCard,  // end the run once the current card's write has ended
    Now,        // stop at once, between two blocks of the current card
};

// What the run tells its caller, and asks it.
class StackListener {
public:
    virtual ~StackListener() = default;
    // Asked before every poll and between every two blocks.
    virtual StopRequest Stop() { return StopRequest::None; }
    // Card `number` (1-based) is awaited; `takeOffFirst`: the card before it
    // still has to be taken off.
    virtual void WaitingForCard(int /*number*/, bool /*takeOffFirst*/) {}
    virtual void CardStarted(int /*number*/, const ReroId& /*reroId*/) {}
    // The card's write has ended (Written, Failed or NotVerified); its
    // problem, if any, has been shown.
    virtual void CardDone(int /*number*/, const WriteOutcome& /*outcome*/) {}
};

struct StackOptions {
    int count = 1;             // cards to write; 0: until stopped
    bool stopOnError = false;  // end the run at the first card not written
    bool verify = false;
};

struct StackSummary {
    bool refused = false;      // the form was refused; no card was touched
    bool interrupted = false;  // a stop request ended the run
    bool stoppedOnError = false;
    int written = 0, failed = 0, notVerified = 0;
    int skipped = 0;  // cards of `count` that the run did not reach
};

// Polls until a card answers whose ID differs from `previous` (nullptr: any
// card). With `previous`, a poll that finds no card must come first (the
// previous card was taken off). false when a stop request came first.
bool WaitForNextCard(ReaderLink& link, ReaderState& state, Clock& clock, const std::uint8_t* previous, ReroId& reroId,
                     StackListener& listener);

// Refills the form from the controls and builds its image once, then writes
// it to `options.count` cards in turn (0: until stopped): waits for each card
// (no card prompt), writes and, with `verify`, verifies it, shows the problem
// of a card that failed and goes on with the next (or ends, with
// `stopOnError`). After a card it waits until that card is taken off and
// another card lies on the reader.
StackSummary WriteStack(Operator& op, ReaderLink& link, DiroraState& state, Clock& clock, const StackOptions& options,
                        StackListener& listener);

}  // namespace ictag
