// The write command: card, form, image, 64 blocks, and the read-back that
// verifies them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Operator.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "rero/DiroraState.h"
#include "rero/Sha256.h"
#include "tag/TagImage.h"

namespace ictag {

struct WriteOutcome {
    enum class Result {
        Cancelled,    // the operator gave up at the card prompt; nothing but polls was sent
        Refused,      // the form was refused (its message was shown); no block was sent
        Written,      // all 64 blocks were acknowledged (and, when verified, read back equal)
        Failed,       // block `failedBlock` was not acknowledged, or was read back different
        NotVerified,  // all 64 blocks were acknowledged but the read-back failed
    };
    Result result = Result::Cancelled;
    ReroId reroId = {};
    int failedBlock = -1;
    bool verified = false;     // read back and found equal to the image
    bool differs = false;      // Failed: block `failedBlock` was acknowledged but reads back different
    bool interrupted = false;  // Failed: stopped before block `failedBlock` was sent
    // Failed or NotVerified with replies that came with bytes missing: the
    // other processes that hold the port (OtherReadersText); else "".
    std::string otherReaders;
    // The fast link saw the reader's replies stop matching the requests one
    // to one: the card was finished the faithful way and read back (so a
    // Written card is `verified`, asked for or not).
    bool checked = false;
    Sha256Digest imageSha256{};  // of the image sent (set once a write has begun)
};

struct WriteOptions {
    bool verify = false;  // read the card back after the 64 blocks and compare
    // Asked between two blocks; true stops the write there (the card then
    // holds a partial write). Unset: never.
    std::function<bool()> stopNow;
    // Called between two reads of the read-back. Unset: nothing.
    std::function<void()> betweenReads;
    // Asked once the card is identified, before the form is built: false
    // leaves it unwritten (Cancelled; nothing but polls was sent). Unset: yes.
    std::function<bool(const ReroId& reroId)> cardFound;
};

// Builds the image of the form in `state` (refilled from the controls) with
// the reader's customer ID. 1, or 0 when the form was refused (its message
// was shown, or a confirmation was answered Cancel).
int BuildFormImage(Operator& op, DiroraState& state, std::uint8_t (&image)[kTagImageSize]);

// Writes `image` as blocks 0 to 63 to the card `outcome.reroId`, then, with
// `verify`, reads it back with the dump's reads and compares. Sets the
// outcome's result (Written, Failed or NotVerified); shows nothing but the
// link's notes. On the fast link, once the reader's replies stop matching
// the requests one to one, the card is finished the faithful way and read
// back before it counts as written (`checked`; said once in a run), and a
// second such card keeps the faithful link for the rest of the run.
void WriteImage(Operator& op, ReaderLink& link, const std::uint8_t (&image)[kTagImageSize], const WriteOptions& options,
                WriteOutcome& outcome);

// Why a Failed or NotVerified write is not a good card: what happened, what
// the card holds, what to do, and on a line of its own the other processes
// that hold the port, when replies went missing. Empty for other results,
// and for a write stopped by the operator (which says so itself).
std::string WriteProblemText(const WriteOutcome& outcome);
// Tells the operator WriteProblemText in a box, when there is one.
void ShowWriteProblem(Operator& op, const WriteOutcome& outcome);

// Identifies the card, refills the form from the controls, builds the image
// and writes it as blocks 0 to 63 (verified with `options.verify`). A block
// that is not acknowledged ends the loop, and the operator is told that the
// card holds a partial write.
WriteOutcome WriteTag(Operator& op, ReaderLink& link, DiroraState& state, const WriteOptions& options = {});

}  // namespace ictag
