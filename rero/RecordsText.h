// What the reading and checking of a member list says: in English for the
// command line, in Japanese for the dialog. Every cell, name and path in
// these texts is shown with its control characters escaped.
#pragma once

#include <string>
#include <vector>

#include "rero/Records.h"

namespace ictag {

// Refused rows named one a line, up to a screenful; the rest are counted.
inline constexpr int kRefusalsShown = 20;

enum class Language { English, Japanese };

// "UTF-8", "UTF-8 with a byte order mark", "code page 932 (Shift-JIS)", "UTF-16".
std::string EncodingName(ListEncoding encoding, Language language);

// "row 8 (popup): popup: at most 40 bytes, used 44", or
// "8 行目（popup）: ポップアップの長さは…（44 バイト、最大 40）".
std::string RefusalLine(const RecordRefusal& refusal, Language language);

// Every refused row, a line each up to kRefusalsShown, then "and 7 more rows"
// ("ほか 7 行"); each line ends with '\n'.
std::string RefusalLines(const std::vector<RecordRefusal>& refused, Language language);

// One line of a cell a spreadsheet has changed, without its line end.
std::string WarningLine(const CellWarning& warning, Language language);

// The look before a run of the rows from `firstRow`: the rows to write, the
// encoding, the lines skipped, the columns used and not used, the first
// row's texts and the warnings; lines each ending with '\n'.
std::string PreviewText(const Records& records, const RecordsCheck& check, int firstRow, Language language);

}  // namespace ictag
