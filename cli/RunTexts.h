// The words of a run over many cards on the command line, one home for the
// run on one reader and the run on several.
#pragma once

#include <string>

#include "rero/CardStack.h"
#include "rero/Journal.h"
#include "rero/Records.h"
#include "rero/TagWriting.h"

namespace ictag::cli {

// "card 3" or, with records, "row 17": how the lines name the card a run is at.
std::string SlotName(const RunSlot& slot);
// The same in the messages, which speak the card messages' language: "行 17".
std::string SlotWords(const RunSlot& slot);
// "ブロック 12 で操作者が停止しました": who stopped the card, Ctrl-C or a signal.
std::string StoppedAtBlock(int block);
// How an attempt ended, as its line says it: "written, verified (again)",
// "failed at block 20", ...
std::string AttemptText(const WriteOutcome& outcome, bool retry);
// What standard error says of the attempt after its line; "" for nothing.
std::string AttemptProblem(const WriteOutcome& outcome);
// "cards: 3 written, 1 failed attempts, 1 retried, 0 not verified, 0 not
// reached (stopped; next row 4)": `untilStopped` leaves out "not reached".
std::string SummaryLine(const StackSummary& summary, bool untilStopped);
// "ictag write: cards.csv row 8 (popup): popup: at most 40 bytes, used 44; nothing was written"
std::string RefusedRowLine(const std::string& file, const RecordRefusal& refusal);
// "card 0000000000000005 holds row 5 (会員005) since 10:42; lay the next card"
std::string HoldsRowText(const std::string& card, const CardsOfJournal::Card& held);
// The same for a row of another list, which --overwrite would write over.
std::string HoldsOtherListText(const std::string& card, const CardsOfJournal::Card& held);
// "ictag write: リーダーとの接続が切れました。カスタマーID 1234 のリーダーが戻るのを待っています（Ctrl-C で終了）"
std::string ReaderGoneLine(const std::string& customerId);

// The status lines of a run on a terminal.
inline constexpr const char* kLayCardStatus = "lay a card on the reader";
inline constexpr const char* kTakeOffStatus = "take the card off, then lay the next one on the reader";

}  // namespace ictag::cli
