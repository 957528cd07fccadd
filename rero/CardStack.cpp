#include "rero/CardStack.h"

#include <cstring>

#include "rero/ReroIdentification.h"

namespace ictag {

bool WaitForNextCard(ReaderLink& link, ReaderState& state, Clock& clock, const std::uint8_t* previous, ReroId& reroId,
                     StackListener& listener) {
    bool takenOff = previous == nullptr;
    for (;;) {
        if (listener.Stop() != StopRequest::None) return false;
        ReroId id;
        if (!PollReroId(link, state, id)) {
            takenOff = true;
            clock.SleepMs(kCardWaitPauseMs);
            continue;
        }
        if (takenOff && (previous == nullptr || std::memcmp(id, previous, sizeof id) != 0)) {
            std::memcpy(reroId, id, sizeof id);
            return true;
        }
    }
}

StackSummary WriteStack(Operator& op, ReaderLink& link, DiroraState& state, Clock& clock, const StackOptions& options,
                        StackListener& listener) {
    StackSummary summary;
    std::uint8_t image[kTagImageSize];
    op.BeginWaitCursor();
    const int built = BuildFormImage(op, state, image);
    op.EndWaitCursor();
    if (!built) {
        summary.refused = true;
        return summary;
    }

    WriteOptions write;
    write.verify = options.verify;
    write.stopNow = [&listener] { return listener.Stop() == StopRequest::Now; };
    ReroId previous;
    int handled = 0;
    for (int number = 1; options.count == 0 || number <= options.count; ++number) {
        listener.WaitingForCard(number, handled > 0);
        WriteOutcome outcome;
        if (!WaitForNextCard(link, state.reader, clock, handled > 0 ? previous : nullptr, outcome.reroId, listener)) {
            summary.interrupted = true;
            break;
        }
        listener.CardStarted(number, outcome.reroId);
        WriteImage(op, link, image, write, outcome);
        ShowWriteProblem(op, outcome);
        ++handled;
        switch (outcome.result) {
            case WriteOutcome::Result::Written:
                ++summary.written;
                break;
            case WriteOutcome::Result::NotVerified:
                ++summary.notVerified;
                break;
            default:
                ++summary.failed;
                break;
        }
        listener.CardDone(number, outcome);
        std::memcpy(previous, outcome.reroId, sizeof previous);
        if (outcome.interrupted) {
            summary.interrupted = true;
            break;
        }
        if (outcome.result != WriteOutcome::Result::Written && options.stopOnError) {
            summary.stoppedOnError = true;
            break;
        }
        if (number == options.count) break;
        if (listener.Stop() != StopRequest::None) {
            summary.interrupted = true;
            break;
        }
    }
    if (options.count > 0) summary.skipped = options.count - handled;
    return summary;
}

}  // namespace ictag
