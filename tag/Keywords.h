// Keywords in the form's texts: "[CI]" becomes the customer ID; "[IM]" and
// "[IM][CT]" become blank fields of 16 and 20 spaces whose places the form
// records for the tag image; "[UI]" and everything else stays as typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/CustomerId.h"
#include "platform/Operator.h"
#include "tag/TagForm.h"

namespace ictag {

inline constexpr int kKeywordLength = 4;  // of each keyword below
inline constexpr const char* kIdmKeyword = "[IM]";
inline constexpr const char* kCounterKeyword = "[CT]";
inline constexpr const char* kCustomerIdKeyword = "[CI]";
// Left as typed, for the reader device to fill in.
inline constexpr const char* kUnitIdKeyword = "[UI]";
// "[IM]" directly followed by "[CT]": the keywords of a field with a counter.
inline constexpr const char* kIdmCounterKeyword = "[IM][CT]";
static_assert(std::string_view(kIdmCounterKeyword).substr(0, kKeywordLength) == kIdmKeyword &&
              std::string_view(kIdmCounterKeyword).substr(kKeywordLength) == kCounterKeyword);

// Blank field widths: for "[IM]" alone, and for "[IM][CT]".
inline constexpr int kIdmFieldWidth = 16;
inline constexpr int kIdmCounterFieldWidth = 20;

// The width of a blank field, and the keywords that make it, with or
// without the counter.
constexpr int IdmFieldWidth(bool counter) { return counter ? kIdmCounterFieldWidth : kIdmFieldWidth; }
constexpr const char* IdmFieldKeyword(bool counter) { return counter ? kIdmCounterKeyword : kIdmKeyword; }

// Looks for the first "[IM]" and the first "[CT]" in one zero-terminated
// text. A "[CT]" that does not directly follow the "[IM]" is put to the
// operator (OK/Cancel) and, on OK, is treated as plain text.
// `position`: byte offset of the first "[IM]", -1 when there is none.
// `kind`: 0 no "[IM]", 1 "[IM]" alone, 2 "[IM]" directly followed by "[CT]".
// Returns 1 to go on, 0 when the operator chose Cancel.
int FindIdmKeywords(Operator& op, const char* text, int& position, int& kind);

// Sets the six keyword fields and turns the URL's and the mail's "[IM]"
// keyword into its blank field. The mail (title, then body) is looked at only
// when mailEnabled is 1; keywords in both title and body are put to the
// operator, and on OK the title's count.
// Returns 1 to go on, 0 when the operator chose Cancel (then the keyword
// fields are 0 and no text has been changed).
// A text too long to take its blank field (more than 227 bytes) keeps its
// keyword as it is; it is longer than any limit of the tag image, so the
// image is refused either way.
int PrepareIdmFields(Operator& op, TagForm& form);

// Overwrites the first "[CI]" of url, mailTitle and mailBody (even with the
// mail off) with the customer ID as four upper-case hexadecimal digits.
// Always returns 1.
int ApplyCustomerId(TagForm& form, const CustomerId& id);

// Byte offset of the first `keyword` in the zero-terminated `text` that
// begins on a character of its own (never inside a double-byte character),
// or -1.
int FindKeyword(const char* text, const char* keyword);

// What stays as typed though the operator may take it for a keyword: a
// bracketed pair of letters that is none of [IM], [CT], [CI] and [UI]
// ("[ID]", "[im]"), and a second [CI] in a text, of which only the first is
// replaced. One short message (UTF-8) for each, in the order of the form's
// texts (the mail's only when the mail is on): each stays as typed on the
// card, and none stops a write.
std::vector<std::string> KeywordWarnings(const TagForm& form);

}  // namespace ictag
