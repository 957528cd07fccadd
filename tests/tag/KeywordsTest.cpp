/*
 * Runs forms through the keyword pass and checks the rewritten texts, the recorded flags and
 * offsets, and the questions put to the operator. "[IM]" turns into 16 spaces, and "[IM][CT]" into
 * 20; the offset kept beside them tells where that blank field starts. ScriptedOperator supplies
 * the OK or Cancel answers and keeps the messages, so a table row can state both. PrepareIdmFields
 * comes first and ApplyCustomerId second, as in the default path test. The remaining tests cover
 * the search itself, the warnings about lookalikes and texts too long to expand.
 */
#include "tag/Keywords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FormFixture.h"
#include "support/ScriptedOperator.h"

namespace ictag {
namespace {

using test::kCounterMessage;
using test::kTitleAndBodyMessage;
using test::MakeForm;
using test::MakeMailForm;

// The blank field is 16 wide for "[IM]" alone and 20 when "[CT]" follows directly.
std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// One URL and what becomes of it. A result of 1 means the pass went through, 0 that the operator
// cancelled. An offset of 0 is ambiguous: it stands for no field and for a field at the very
// start, so hasIdm has to be read with it.
struct UrlCase {
    const char* name;
    std::string url;
    std::vector<Answer> answers;
    int messages;  // counter confirmations shown
    int result;
    std::string expectedUrl;
    int hasIdm, hasCounter, offset;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of a dump of its
// bytes.
void PrintTo(const UrlCase& c, std::ostream* os) { *os << c.name; }

class UrlKeywords : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlKeywords, BlankFieldAndConfirmation) {
    const UrlCase& c = GetParam();
    ScriptedOperator op;
    for (Answer a : c.answers) op.Script({a});
    TagForm form = MakeForm(c.url);
    // 99 is a value that no row expects, so a member left unset by PrepareIdmFields shows up in
    // the checks below.
    form.urlHasIdm = form.mailHasIdm = form.urlFieldOffset = 99;  // cleared first
    EXPECT_EQ(PrepareIdmFields(op, form), c.result);
    // The count is settled first, because the loop below would pass on an empty list.
    ASSERT_EQ(static_cast<int>(op.messages.size()), c.messages);
    for (const auto& m : op.messages) {
        EXPECT_EQ(m.text, kCounterMessage);
        EXPECT_EQ(m.buttons, Buttons::OkCancel);
    }
    EXPECT_EQ(std::string(form.url), c.expectedUrl);
    EXPECT_EQ(form.urlHasIdm, c.hasIdm);
    EXPECT_EQ(form.urlHasCounter, c.hasCounter);
    EXPECT_EQ(form.urlFieldOffset, c.offset);
    // A keyword in the URL must not mark the mail texts as having a field.
    EXPECT_EQ(form.mailHasIdm, 0);
    EXPECT_EQ(form.mailFieldOffset, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, UrlKeywords,
    ::testing::Values(
        UrlCase{"IdmAndCounter", "http://h/?IDm=[IM][CT]", {}, 0, 1, "http://h/?IDm=" + Spaces(20), 1, 1, 14},
        UrlCase{"IdmAlone", "x[IM]y", {}, 0, 1, "x" + Spaces(16) + "y", 1, 0, 1},
        UrlCase{"NoKeywords", "plain [UI] text", {}, 0, 1, "plain [UI] text", 0, 0, 0},
        UrlCase{"CounterWithoutIdmOk", "a[CT]", {Answer::Ok}, 1, 1, "a[CT]", 0, 0, 0},
        UrlCase{"CounterWithoutIdmCancel", "a[CT]", {Answer::Cancel}, 1, 0, "a[CT]", 0, 0, 0},
        UrlCase{"CounterBeforeIdmOk", "a[CT][IM][CT]", {Answer::Ok}, 1, 1, "a[CT]" + Spaces(16) + "[CT]", 1, 0, 5},
        UrlCase{"CounterBeforeIdmCancel", "a[CT][IM][CT]", {Answer::Cancel}, 1, 0, "a[CT][IM][CT]", 0, 0, 0},
        UrlCase{"TwoIdmOnlyFirst", "[IM]a[IM]", {}, 0, 1, Spaces(16) + "a[IM]", 1, 0, 0},
        UrlCase{"LaterCounterStays", "U[IM][CT]x[CT]", {}, 0, 1, "U" + Spaces(20) + "x[CT]", 1, 1, 1},
        UrlCase{"FirstCounterAfterSecondIdm",
                "U[IM]x[IM][CT]",
                {Answer::Ok},
                1,
                1,
                "U" + Spaces(16) + "x[IM][CT]",
                1,
                0,
                1},
        UrlCase{"IdmAtStart", "[IM]/p", {}, 0, 1, Spaces(16) + "/p", 1, 0, 0},
        UrlCase{"LowerCaseIsText", "[im][ct][Im]", {}, 0, 1, "[im][ct][Im]", 0, 0, 0},
        // "ゼ" is 0x83 0x5B: its second byte is '[' but no keyword starts inside it.
        UrlCase{"NotInsideADoubleByteCharacter",
                "\x83\x5BIM]\x83\x5B"
                "CT]",
                {},
                0,
                1,
                "\x83\x5BIM]\x83\x5B"
                "CT]",
                0,
                0,
                0},
        UrlCase{"AfterADoubleByteCharacter", "\x83\x5B[IM]", {}, 0, 1, "\x83\x5B" + Spaces(16), 1, 0, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlKeywords, DefaultPathWithCustomerId) {
    ScriptedOperator op;
    TagForm form = MakeForm("/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]");
    ASSERT_EQ(PrepareIdmFields(op, form), 1);
    // The four bytes of "[CI]" give way to four hex digits, so the text keeps its length and the
    // offset recorded a step earlier stays right: 24 bytes before the field, plus 20 spaces, make
    // 44.
    ASSERT_EQ(ApplyCustomerId(form, CustomerId{{0x12, 0x34}}), 1);
    EXPECT_EQ(std::string(form.url), "/D/?CI=1234&UI=[UI]&IDm=" + Spaces(20));
    EXPECT_EQ(std::strlen(form.url), 44u);
    EXPECT_EQ(form.urlFieldOffset, 24);
    EXPECT_EQ(form.urlHasIdm, 1);
    EXPECT_EQ(form.urlHasCounter, 1);
    EXPECT_TRUE(op.messages.empty());
}

struct MailCase {
    const char* name;
    int mailEnabled;
    std::string to, cc, title, body;
    std::vector<Answer> answers;
    std::vector<std::string> messages;
    int result;
    std::string expectedTitle, expectedBody;
    // The offset counts from the first byte of To and includes the two-byte length pair ahead of
    // cc, title and body. For "Body" that is 2 + 1 + 2 bytes of texts, three pairs and the 2 bytes
    // of "bo": 13.
    int hasIdm, hasCounter, offset;
};
void PrintTo(const MailCase& c, std::ostream* os) { *os << c.name; }

class MailKeywords : public ::testing::TestWithParam<MailCase> {};

TEST_P(MailKeywords, FieldInTitleOrBody) {
    const MailCase& c = GetParam();
    ScriptedOperator op;
    for (Answer a : c.answers) op.Script({a});
    TagForm form = MakeMailForm("u", c.to, c.cc, c.title, c.body);
    // Set after the form is made so that a row can switch the mail off. Its keywords then stay as
    // typed, and even a lone "[CT]" raises no question.
    form.mailEnabled = c.mailEnabled;
    EXPECT_EQ(PrepareIdmFields(op, form), c.result);
    // Comparing the texts as one list checks their number and their order together.
    std::vector<std::string> shown;
    for (const auto& m : op.messages) shown.push_back(m.text);
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(std::string(form.mailTitle), c.expectedTitle);
    EXPECT_EQ(std::string(form.mailBody), c.expectedBody);
    EXPECT_EQ(form.mailHasIdm, c.hasIdm);
    EXPECT_EQ(form.mailHasCounter, c.hasCounter);
    EXPECT_EQ(form.mailFieldOffset, c.offset);
}

// Only one mail text can hold the field. With "[IM]" in both title and body the operator is asked
// once: OK gives it to the title and leaves the body as typed, Cancel changes neither. The
// question about a stray "[CT]" comes before that one, and a Cancel at the title's "[CT]" ends the
// pass before the body raises its own.
INSTANTIATE_TEST_SUITE_P(
    Placements, MailKeywords,
    ::testing::Values(
        MailCase{"TitleAndBodyOk",
                 1,
                 "to",
                 "c",
                 "a[IM]",
                 "b[IM][CT]",
                 {Answer::Ok},
                 {kTitleAndBodyMessage},
                 1,
                 "a" + Spaces(16),
                 "b[IM][CT]",
                 1,
                 0,
                 2 + 1 + 5},
        MailCase{"TitleAndBodyCancel",
                 1,
                 "to",
                 "c",
                 "a[IM]",
                 "b[IM][CT]",
                 {Answer::Cancel},
                 {kTitleAndBodyMessage},
                 0,
                 "a[IM]",
                 "b[IM][CT]",
                 0,
                 0,
                 0},
        MailCase{"Body", 1, "to", "c", "ti", "bo[IM][CT]z", {}, {}, 1, "ti", "bo" + Spaces(20) + "z", 1, 1, 13},
        MailCase{"Title", 1, "to", "", "T[IM]", "B", {}, {}, 1, "T" + Spaces(16), "B", 1, 0, 7},
        MailCase{"MailOff", 0, "to", "", "T[IM]", "B[CT]", {}, {}, 1, "T[IM]", "B[CT]", 0, 0, 0},
        MailCase{"BodyCounterThenBoth",
                 1,
                 "to",
                 "",
                 "T[IM]",
                 "[CT]B[IM]",
                 {Answer::Ok, Answer::Ok},
                 {kCounterMessage, kTitleAndBodyMessage},
                 1,
                 "T" + Spaces(16),
                 "[CT]B[IM]",
                 1,
                 0,
                 7},
        MailCase{"TitleCounterCancelStopsBeforeBody",
                 1,
                 "to",
                 "",
                 "[CT]",
                 "[CT]",
                 {Answer::Cancel},
                 {kCounterMessage},
                 0,
                 "[CT]",
                 "[CT]",
                 0,
                 0,
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Kind 0 goes with position -1 and means no "[IM]", 1 is "[IM]" alone and 2 is "[IM][CT]" without
// a gap. A single space between the two already makes it kind 1.
TEST(Keywords, FindIdmKeywordsReportsPositionAndKind) {
    struct Case {
        const char* text;
        int position, kind;
    } cases[] = {{"", -1, 0}, {"ab[IM]", 2, 1}, {"[IM][CT]", 0, 2}, {"[IM] [CT]", 0, 1}};
    for (const Case& c : cases) {
        ScriptedOperator op;
        op.Script({Answer::Ok});
        // 7 matches no expected position or kind, so an output that is not written fails the
        // check.
        int position = 7, kind = 7;
        EXPECT_EQ(FindIdmKeywords(op, c.text, position, kind), 1);
        EXPECT_EQ(position, c.position) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
    }
}

TEST(Keywords, CustomerIdReplacesTheFirstOccurrenceOfThreeTexts) {
    // The arguments run URL, To, cc, title, body, popup. Only URL, title and body take the ID.
    TagForm form = MakeMailForm("[CI][CI]", "[CI]", "[CI]", "[CI]", "x[CI]y", "[CI]");
    form.mailEnabled = 0;  // title and body are processed even so
    ASSERT_EQ(ApplyCustomerId(form, CustomerId{{0x12, 0xAB}}), 1);
    EXPECT_STREQ(form.url, "12AB[CI]");
    EXPECT_STREQ(form.mailTitle, "12AB");
    EXPECT_STREQ(form.mailBody, "x12ABy");
    EXPECT_STREQ(form.mailTo, "[CI]");
    EXPECT_STREQ(form.mailCc, "[CI]");
    EXPECT_STREQ(form.popup, "[CI]");

    // "ゼCI]" is 0x83 '[' 'C' 'I' ']': no keyword inside the character.
    TagForm kana = MakeForm(
        "\x83\x5B"
        "CI][CI]");
    // The literal is split after \x5B because C is a hex digit and would otherwise be read as part
    // of the escape.
    ApplyCustomerId(kana, CustomerId{{0x12, 0xAB}});
    EXPECT_STREQ(kana.url,
                 "\x83\x5B"
                 "CI]12AB");
}

// What the operator may take for a keyword but stays as typed; the mail's
// texts count only when the mail is on, and a word inside a double-byte
// character is none.
TEST(Keywords, WarningsNameLookalikesAndASecondCustomerId) {
    const std::string notKeyword = "はキーワードではありません";
    const std::string secondCi = "2つ目の[CI]は置き換えられません";
    struct Case {
        const char* name;
        TagForm form;
        std::vector<std::string> warnings;
    };
    // To and title are the same as in the "mail on" case, so the missing warnings come from the
    // switch alone.
    TagForm mailOff = MakeMailForm("u", "[ID]", "", "[CI][CI]", "", "p");
    mailOff.mailEnabled = 0;
    // A lookalike is a pair of letters in brackets that is not exactly a keyword; a repeated one
    // is named once, as "[ID]" shows. A second "[CI]" is counted within one text, so one in the
    // URL and one in the title are fine. The order matters too: the popup's warning comes before
    // that of To.
    const Case cases[] = {
        {"keywords only", MakeForm("[IM][CT][CI][UI]"), {}},
        {"lookalikes", MakeForm("[ID][im][Ci][ID]"), {"[ID]" + notKeyword, "[im]" + notKeyword, "[Ci]" + notKeyword}},
        {"not a pair of letters", MakeForm("[I][IMX][1M]"), {}},
        {"second [CI] in the URL", MakeForm("[CI]/[CI]"), {secondCi}},
        {"[CI] in two texts", MakeMailForm("[CI]", "", "", "[CI]", "", "p"), {}},
        {"mail on",
         MakeMailForm("u", "[ID]", "", "[CI][CI]", "", "[xx]"),
         {"[xx]" + notKeyword, "[ID]" + notKeyword, secondCi}},
        {"mail off", mailOff, {}},
        {"inside a character",
         MakeForm("\x83\x5B"
                  "ID]"),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeywordWarnings(c.form), c.warnings);
    }
}

TEST(Keywords, ExpansionOfALongTextStaysInBounds) {
    // 239 bytes with the keyword at the end: 12 more would not fit the field.
    std::string url = std::string(231, 'a') + "[IM][CT]";
    // "[IM]" grows by 12 bytes. 227 + 12 = 239 still fits the field, 228 + 12 = 240 is the first
    // that does not, and 239 fills the field before any growth.
    for (int length : {227, 228, 239}) {
        std::string text = std::string(static_cast<std::size_t>(length - 4), 'a') + "[IM]";
        ScriptedOperator op;
        TagForm form = MakeForm(text);
        char guard = form.popup[0] = 'G';  // the next field in the record
        ASSERT_EQ(PrepareIdmFields(op, form), 1);
        if (length + 12 <= 239) {
            EXPECT_EQ(std::string(form.url), text.substr(0, text.size() - 4) + Spaces(16));
        } else {
            EXPECT_EQ(std::string(form.url), text);  // too long to take the field; refused later
        }
        EXPECT_EQ(form.popup[0], guard);
        // The flag is set even when the text could not take the spaces.
        EXPECT_EQ(form.urlHasIdm, 1);
    }
    ScriptedOperator op;
    // "[IM][CT]" also grows by 12, from 8 bytes to 20, so this URL of 239 bytes keeps its
    // keywords.
    TagForm form = MakeForm(url);
    ASSERT_EQ(PrepareIdmFields(op, form), 1);
    EXPECT_EQ(std::string(form.url), url);
}

}  // namespace
}  // namespace ictag
