/*
 * Turns the keywords typed into the form into what the tag image needs: runs of spaces whose
 * offsets the form records, and the customer ID's digits. PrepareIdmFields first puts its
 * questions through FindIdmKeywords and settles title against body, and opens the blank fields
 * once no question is left, so a Cancel leaves the keywords in place. ApplyCustomerId writes four
 * digits over a four-byte keyword, so offsets recorded earlier still hold. KeywordWarnings changes
 * nothing and has to see the texts as typed, before a "[CI]" is replaced.
 */
#include "tag/Keywords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tag/Cp932.h"
#include "tag/TagImage.h"

namespace ictag {
namespace {

// 16 - 4 = 12 bytes for "[IM]", and 20 - 8 = 12 for "[IM][CT]".
constexpr int kFieldGrowth = kIdmFieldWidth - kKeywordLength;  // the same for both kinds

// Cuts the message at 299 bytes. A format with two %s leaves `c` unused.
std::string Format(const char* format, const char* a, const char* b, const char* c = "") {
    char text[300];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Every text field ends in a zero, whatever the record was given.
void TerminateTexts(TagForm& form) {
    for (char* field : {form.url, form.popup, form.mailTo, form.mailCc, form.mailTitle, form.mailBody})
        field[kTextField - 1] = '\0';
}

int Length(const char* text) { return static_cast<int>(std::strlen(text)); }

// Replaces the keyword at `position` (4 bytes for kind 1, 8 for kind 2) by
// its blank field. A text that could not hold the result is left alone.
void OpenBlankField(char (&text)[kTextField], int position, int kind) {
    int width = IdmFieldWidth(kind == 2);
    int keyword = width - kFieldGrowth;
    int length = Length(text);
    // The grown text and its zero must fit the array: 227 bytes grow to 239, which just fits.
    if (length + kFieldGrowth > kTextField - 1) return;
    // For "a[IM]b" with position 1, the "b" and the zero move from byte 5 to byte 17. The two
    // ranges can overlap, hence memmove.
    std::memmove(text + position + width, text + position + keyword,
                 static_cast<std::size_t>(length - position - keyword + 1));  // with the zero
    std::memset(text + position, ' ', static_cast<std::size_t>(width));
}

}  // namespace

int FindKeyword(const char* text, const char* keyword) {
    std::size_t n = std::strlen(keyword);
    for (int i = 0; text[i] != '\0';) {
        if (std::strncmp(text + i, keyword, n) == 0) return i;
        // The second half of a double-byte character can be 5B, the code of "[", as in 83 5B, so
        // both halves are stepped over together. A lead byte right before the zero counts as one
        // byte, or the loop would step over the end of the text.
        i += IsCp932LeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] != '\0' ? 2 : 1;
    }
    return -1;
}

int FindIdmKeywords(Operator& op, const char* text, int& position, int& kind) {
    int idm = FindKeyword(text, kIdmKeyword);
    int counter = FindKeyword(text, kCounterKeyword);
    // "[IM][CT]" gives 0 and 4 and passes; "[CT]" alone or "[IM]x[CT]" asks. The first "[CT]" is
    // the one compared, so "[CT][IM][CT]" asks too and becomes kind 1 on OK. After a Cancel,
    // `position` and `kind` are not written.
    if (counter >= 0 && (idm < 0 || counter != idm + kKeywordLength)) {
        std::string message = Format(
            "キーワード%sは必ず%sの直後に配置する必要があります。このまま書込を続行すると%sはそのまま表示されます",
            kCounterKeyword, kIdmKeyword, kCounterKeyword);
        if (op.MessageBox(message, Buttons::OkCancel) == Answer::Cancel) return 0;
        counter = -1;
    }
    position = idm;
    kind = idm < 0 ? 0 : counter >= 0 ? 2 : 1;
    return 1;
}

int PrepareIdmFields(Operator& op, TagForm& form) {
    TerminateTexts(form);
    // Cleared before the first question, so that a Cancel leaves no offsets from an earlier call.
    form.urlHasIdm = form.urlHasCounter = form.mailHasIdm = form.mailHasCounter = 0;
    form.urlFieldOffset = form.mailFieldOffset = 0;

    int urlPosition = -1, urlKind = 0;
    if (!FindIdmKeywords(op, form.url, urlPosition, urlKind)) return 0;

    enum class MailField { None, Title, Body } carrier = MailField::None;
    int mailPosition = -1, mailKind = 0;
    if (form.mailEnabled == 1) {
        int titlePosition = -1, titleKind = 0, bodyPosition = -1, bodyKind = 0;
        if (!FindIdmKeywords(op, form.mailTitle, titlePosition, titleKind)) return 0;
        if (!FindIdmKeywords(op, form.mailBody, bodyPosition, bodyKind)) return 0;
        if (titleKind != 0 && bodyKind != 0) {
            std::string message = Format(
                "キーワード%sおよび%sはメールタイトルもしくは本文のどちらか一方にのみ設定が可能です。このまま書込を続行すると本文の分が無効になります",
                kIdmKeyword, kCounterKeyword);
            if (op.MessageBox(message, Buttons::OkCancel) == Answer::Cancel) return 0;
        }
        // The title is tested first: with keywords in both, the body's stays plain text.
        if (titleKind != 0) {
            carrier = MailField::Title;
            mailPosition = titlePosition;
            mailKind = titleKind;
        } else if (bodyKind != 0) {
            carrier = MailField::Body;
            mailPosition = bodyPosition;
            mailKind = bodyKind;
        }
    }

    form.urlHasIdm = urlKind != 0;
    form.urlHasCounter = urlKind == 2;
    form.mailHasIdm = mailKind != 0;
    form.mailHasCounter = mailKind == 2;
    if (urlKind == 0 && mailKind == 0) return 1;

    if (form.urlHasIdm) {
        form.urlFieldOffset = urlPosition;
        OpenBlankField(form.url, urlPosition, urlKind);
    }
    if (form.mailEnabled != 1) {
        form.mailFieldOffset = 0;
        return 1;
    }
    // Counted from the To text: the title follows the length pairs of cc and
    // title, the body one pair more.
    int to = Length(form.mailTo), cc = Length(form.mailCc);
    if (carrier == MailField::Title) {
        // With a 10-byte To, an empty cc and the keyword at byte 3 of the title, this is 13 plus
        // the two length pairs.
        form.mailFieldOffset = to + cc + 2 * layout::kLengthPair + mailPosition;
        OpenBlankField(form.mailTitle, mailPosition, mailKind);
    } else if (carrier == MailField::Body) {
        // The title has no "[IM]" in this branch, so its length will not change any more.
        form.mailFieldOffset = to + cc + Length(form.mailTitle) + 3 * layout::kLengthPair + mailPosition;
        OpenBlankField(form.mailBody, mailPosition, mailKind);
    }
    return 1;
}

int ApplyCustomerId(TagForm& form, const CustomerId& id) {
    TerminateTexts(form);
    const CustomerIdText text = FormatCustomerId(id);
    for (char* field : {form.url, form.mailTitle, form.mailBody}) {
        int at = FindKeyword(field, kCustomerIdKeyword);
        // Copies the digits without their zero, so the text behind them stays.
        if (at >= 0) std::memcpy(field + at, text.digits, 4);
    }
    return 1;
}

// The form is const and its texts are not terminated here, so they must already end in a zero.
std::vector<std::string> KeywordWarnings(const TagForm& form) {
    struct Text {
        const char* bytes;
        bool customerId;  // its first [CI] is replaced
    };
    std::vector<Text> texts{{form.url, true}, {form.popup, false}};
    if (form.mailEnabled == 1) {
        texts.insert(texts.end(),
                     {{form.mailTo, false}, {form.mailCc, false}, {form.mailTitle, true}, {form.mailBody, true}});
    }
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    std::vector<std::string> warnings;
    const auto add = [&warnings](std::string message) {
        // The same word in two texts, or a third "[CI]", gives its message once.
        if (std::find(warnings.begin(), warnings.end(), message) == warnings.end()) warnings.push_back(message);
    };
    for (const Text& t : texts) {
        bool customerIdSeen = false;
        const std::size_t n = std::strlen(t.bytes);
        for (std::size_t i = 0; i < n;) {
            // Within the last three bytes the word is shorter than a keyword, and the size test
            // turns it down before its letters are looked at.
            const std::string_view word(t.bytes + i, std::min<std::size_t>(kKeywordLength, n - i));
            if (word.size() == kKeywordLength && word[0] == '[' && letter(word[1]) && letter(word[2]) &&
                word[3] == ']') {
                if (word == kCustomerIdKeyword && t.customerId) {
                    if (customerIdSeen) add("2つ目の[CI]は置き換えられません");
                    customerIdSeen = true;
                } else if (word != kIdmKeyword && word != kCounterKeyword && word != kCustomerIdKeyword &&
                           word != kUnitIdKeyword) {
                    add(std::string(word) + "はキーワードではありません");
                }
            }
            i += IsCp932LeadByte(static_cast<unsigned char>(t.bytes[i])) && i + 1 < n ? 2 : 1;
        }
    }
    return warnings;
}

}  // namespace ictag
