// What the card commands print, word for word.
#pragma once

#include <string>

#include "reader/ReaderDiscovery.h"
#include "support/Files.h"

namespace ictag::test {

inline const std::string kNoCardLine =
    "ICカードを正しく読み取れません。ICカードの位置を確認してください。"
    "もしくは対応していないICカードである可能性があります。\n";

inline const std::string kRetryLimitLine = "Retry Limit Exceed\n";

// No reader on any port (the same text as the dialog's box).
// As the command line says it: no button to press.
inline const std::string kNoReaderLine = std::string(kNoReaderCommandLineMessage) + "\n";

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

}  // namespace ictag::test
