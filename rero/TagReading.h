// The two maintenance reads: the card's ID and a dump of its 256 bytes.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Operator.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderLink.h"
#include "reader/ReaderState.h"
#include "tag/TagImage.h"

namespace ictag {

inline constexpr int kBlocksPerRead = 4;
inline constexpr int kDumpReads = kTagBlockCount / kBlocksPerRead;
inline constexpr int kReadAttempts = 3;
inline constexpr const char* kRetryLimitMessage = "Retry Limit Exceed";

// What the card operations say, once in a run, about a reader whose replies
// on the fast link were not one per request.
inline constexpr const char* kCardCheckedNote = "the reader's replies were not one per request; the card was checked";
inline constexpr const char* kReadsRepeatedNote =
    "the reader's replies were not one per request; the reads they touched were made again on the default link";
inline constexpr const char* kKeptFaithfulNote =
    "the reader's replies were not one per request again; the rest of the run uses the default link";

// Tells `note` when it is the link's first of its kind.
void NoteOnce(Operator& op, ReaderLink& link, ReaderLink::Note note, const char* text);
// A card whose replies were not one per request was finished: the second
// in a run keeps the faithful link, and says so once.
void CardHadStrays(Operator& op, ReaderLink& link);

// What a dump read: the card it identified and the card's 256 bytes.
struct CardDump {
    ReroId reroId;
    std::uint8_t memory[kTagImageSize];
};

// Reads the card's 256 bytes into `memory`, four blocks at a time, each read
// tried up to three times; reports Dump progress and calls `betweenReads`
// (when set) between two reads. Shows nothing. On the fast link, a read
// during which the replies stopped matching the requests one to one is made
// again on the faithful link, and so is the read before it (whose answer a
// late byte may have been); the operator is told once. true when every read was
// acknowledged; false when one failed three times (then `memory` holds
// only what was read before it).
bool ReadTagMemory(Operator& op, ReaderLink& link, const ReroId& reroId, std::uint8_t (&memory)[kTagImageSize],
                   const std::function<void()>& betweenReads = {});

// Shows the card's ID in IDC_UID_TEXT; empties it when the operator gives up
// at the card prompt. true when an ID is shown, and then `reroId` holds it.
bool ShowReroId(Operator& op, ReaderLink& link, ReaderState& state, ReroId& reroId);

// Identifies the card and reads its 256 bytes under the wait cursor;
// "Retry Limit Exceed" when a read fails three times. true when `memory`
// holds the whole card (and `reroId`, when given, its ID).
bool ReadCard(Operator& op, ReaderLink& link, ReaderState& state, std::uint8_t (&memory)[kTagImageSize],
              ReroId* reroId = nullptr);

// Reads the card's 256 bytes and shows them as a dump in IDC_DUMP_TEXT.
// true when the dump is shown, and then `dump` holds what it shows; else
// `dump` is unchanged.
bool DumpTag(Operator& op, ReaderLink& link, ReaderState& state, CardDump& dump);

}  // namespace ictag
