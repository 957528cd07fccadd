// What the card commands print, word for word (for tests that link
// ictag_rero, whose messages these are).
#pragma once

#include <string>

#include "reader/ReaderDiscovery.h"
#include "rero/ReroIdentification.h"
#include "rero/TagReading.h"
#include "support/Files.h"

namespace ictag::test {

inline const std::string kNoCardLine = std::string(kNoCardMessage) + "\n";

inline const std::string kRetryLimitLine = std::string(kRetryLimitMessage) + "\n";

// No reader on any port (the same text as the dialog's box).
// As the command line says it: no button to press.
inline const std::string kNoReaderLine = std::string(kNoReaderCommandLineMessage) + "\n";
// ...where the one path named (--port, ICTAG_PORTS) does not exist.
inline std::string NoReaderMissing(const std::string& path) {
    return std::string(kNoReaderCommandLineMessage) + "\n（" + path + " はありません）\n";
}

// What a whole write to the simulated reader's card prints on standard output.
inline std::string WrittenLine(bool verified = false) {
    return std::string("written 64 blocks to card 0123456789ABCDEF") + (verified ? ", verified" : "") + "\n";
}

// Said once by a run over many cards on the default link.
inline constexpr const char* kFastHint = "hint: --fast writes a card in about a third of the time on most readers\n";

// The message of a write that block `block` ended.
inline std::string PartialWriteLine(int block) {
    return "ICカードへの書き込みに失敗しました（ブロック" + std::to_string(block) + "）。" +
           (block == 0 ? "ICカードの内容は変更されていません。" : "ICカードには書きかけの内容が残っています。") +
           "ICカードの位置を確認して、もう一度書き込んでください。\n";
}

// What `ictag write` says on standard error when a run over many cards
// hears a stop: the first Ctrl-C, a stop at a block (`cause`: "the
// operator", "SIGTERM", "SIGHUP"), and one while it waits for a card
// ("カード 1", "行 3").
inline const std::string kStoppingAfterCardLine =
    "ictag write: このカードの後で停止します（もう一度 Ctrl-C を押すとすぐに停止します）\n";
inline std::string StoppedAtBlockLine(const std::string& cause, int block) {
    const std::string at = "ictag write: ブロック " + std::to_string(block) + " で";
    const std::string who = cause == "the operator" ? "操作者が停止しました" : " " + cause + " により停止しました";
    return at + who + "。カードには途中までの書き込みが残っています\n";
}
inline std::string StoppedWaitingLine(const std::string& slot) {
    return "ictag write: " + slot + " を待つ間に停止しました\n";
}

}  // namespace ictag::test
