// The two maintenance reads: the card's ID and a dump of its 256 bytes.
#pragma once

#include "platform/Operator.h"
#include "reader/ReaderLink.h"
#include "reader/ReaderState.h"

namespace ictag {

inline constexpr int kDumpReads = 16;
inline constexpr int kReadAttempts = 3;
inline constexpr const char* kRetryLimitMessage = "Retry Limit Exceed";

// Shows the card's ID in IDC_UID_TEXT; empties it when the operator gives up
// at the card prompt. true when an ID is shown.
bool ShowReroId(Operator& op, ReaderLink& link, ReaderState& state);

// Reads the card's 256 bytes, four blocks at a time with up to three attempts
// each, and shows them as a dump in IDC_DUMP_TEXT. true when the dump is shown.
bool DumpTag(Operator& op, ReaderLink& link, ReaderState& state);

}  // namespace ictag
