/*
 * Builds tag images from forms and compares them byte by byte, or checks single bytes where one
 * rule is at stake. BuildTagImage first does the keyword pass with its confirmations, then gives
 * the popup its line end and applies the length rules, and writes to the buffer only if nothing
 * was refused. The form is changed along the way, so several tests read it afterwards. Two full
 * examples fix the layout; the tables after them walk along the limits, the flags and the settings
 * bits.
 */
#include "tag/TagImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "support/ScriptedOperator.h"

namespace ictag {
namespace {

using test::MakeForm;
using test::MakeMailForm;

using Image = std::uint8_t[kTagImageSize];

const char* kEmpty = "空のURL情報やメールToアドレスは設定できません";
// The limits in these messages are the ones tested below: 40 bytes for the popup, 184 for URL and
// popup, 178 for the mail texts and popup, 210 for everything.
const char* kPopupTooLong = "ポップアップの長さは最大40文字（半角）までです";
const char* kUrlTooLong = "URLとポップアップを合わせた長さは最大184文字（半角）までです";
const char* kMailTooLong = "メール各パラメータとポップアップを合わせた長さは最大178文字（半角）までです";
const char* kAllTooLong = "URLおよびメール各パラメータとポップアップを合わせた長さは最大210文字（半角）までです";

std::string Repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Expected bytes, written as runs: {first byte, values...}; the rest 0.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::pair<int, std::vector<std::uint8_t>>> runs) {
    // Bytes that no run names are expected to be 0, so comparing the whole image also catches
    // stray writes.
    std::vector<std::uint8_t> out(kTagImageSize, 0);
    for (const auto& [at, values] : runs)
        for (std::size_t i = 0; i < values.size(); ++i) out[static_cast<std::size_t>(at) + i] = values[i];
    return out;
}

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(TagImage, UrlModeExample) {
    ScriptedOperator op;
    TagForm form = MakeForm("/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]", "ABC");
    Image image;
    ASSERT_EQ(BuildTagImage(op, form, CustomerId{{0x12, 0x34}}, image), 1);
    EXPECT_TRUE(op.messages.empty());
    // The URL is 44 bytes after expansion (0x2C in byte 22) and the popup 5 with its CR LF. Byte
    // 20 holds 44 + 5 + 2 = 0x33 and byte 17 holds 44 + 5 + 8 = 0x39. Byte 16 gives the blank
    // field counted from itself: 0x20 leads to byte 48.
    auto expected = Bytes({
        {0, Text("OS7c")},
        {4, {0x12, 0x34, 0x00, 0x00, 0x01, 0x12, 0x34, 0xC0, 0x00, 0x00, 0x00, 0x00}},
        {16, {0x20, 0x39, 0x01, 0x02, 0x33, 0x00, 0x2C, 0x00}},
        {24, Text("/D/?CI=1234&UI=[UI]&IDm=")},
        {48, Text(Repeat(' ', 20))},
        {68, {0x41, 0x42, 0x43, 0x0D, 0x0A}},
        {248, {0x47, 0x00, 0x12, 0x34, 0x00, 0x00, 0x3C, 0x00}},
    });
    EXPECT_EQ(std::vector<std::uint8_t>(image, image + kTagImageSize), expected);
}

TEST(TagImage, MailModeExample) {
    ScriptedOperator op;
    TagForm form = MakeMailForm("U[CI]", "to", "", "T[IM]", "B[CI]", "Hi");
    form.volume = 1;
    form.soundType = 2;
    form.ledPattern = 0;
    form.initRero = 1;
    Image image;
    ASSERT_EQ(BuildTagImage(op, form, CustomerId{{0xAB, 0x01}}, image), 1);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(form.mailFieldOffset, 7);
    // In mail mode the popup follows the body, so the URL record counts only its own 5 bytes: 0x0D
    // is 5 + 8. Byte 15 points to the mail record at 24 + 5 = 0x1D. That record's first byte,
    // 0x0F, is the 8 header bytes plus offset 7, and its second, 0x2A, is its full length of 42
    // bytes up to the popup's end at byte 70.
    auto expected = Bytes({
        {0, Text("OS7c")},
        {4, {0xAB, 0x01, 0x00, 0x00, 0x81, 0xAB, 0x01, 0x08, 0x00, 0x00, 0x01, 0x1D}},
        {16, {0x00, 0x0D, 0x01, 0x02, 0x07, 0x00, 0x05, 0x00}},
        {24, {0x55, 0x41, 0x42, 0x30, 0x31}},
        {29, {0x0F, 0x2A, 0x01, 0x03, 0x24, 0x00, 0x02, 0x00}},
        {37, {0x74, 0x6F}},
        {39, {0x00, 0x00, 0x11, 0x00}},
        {43, Text("T" + Repeat(' ', 16))},
        {60, {0x05, 0x00}},
        {62, {0x42, 0x41, 0x42, 0x30, 0x31}},
        {67, {0x48, 0x69, 0x0D, 0x0A}},
        {248, {0x46, 0x00, 0xAB, 0x01, 0x00, 0x00, 0x90, 0x20}},
    });
    EXPECT_EQ(std::vector<std::uint8_t>(image, image + kTagImageSize), expected);
}

TEST(TagImage, PopupLineEnd) {
    // The line end gets whatever room is left below 39 bytes: CR LF up to 37, CR alone at 38,
    // nothing at 39 and 40. An empty popup stays empty, and 41 is refused with the text unchanged.
    struct Case {
        int n;
        std::string end;  // what is appended; "" for nothing
        int result;
    } cases[] = {{0, "", 1}, {1, "\r\n", 1}, {37, "\r\n", 1}, {38, "\r", 1}, {39, "", 1}, {40, "", 1}, {41, "", 0}};
    for (const Case& c : cases) {
        ScriptedOperator op;
        std::string popup = Repeat('p', c.n);
        TagForm form = MakeForm("u", popup);
        Image image;
        EXPECT_EQ(BuildTagImage(op, form, CustomerId{}, image), c.result) << c.n;
        EXPECT_EQ(std::string(form.popup), popup + c.end) << c.n;
        if (c.result == 1) {
            int P = c.n + static_cast<int>(c.end.size());
            EXPECT_EQ(image[17], 1 + P + 8) << c.n;  // URL record: U + P + 8
            // The URL is the single byte at 24, so the popup starts at 25.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 25, static_cast<std::size_t>(P)), popup + c.end);
            EXPECT_EQ(image[25 + P], 0) << c.n;
        } else {
            ASSERT_EQ(op.messages.size(), 1u);
            EXPECT_EQ(op.messages[0].text, kPopupTooLong);
        }
    }
}

// One form given by the lengths of its texts, and the message it must raise. In mail mode the URL
// rule leaves the popup out, so 184 + 40 passes it and only fails the total. For "Mail178" the sum
// is 38 + 40 + 30 + 30 + 40; one more byte in To breaks the rule.
struct RuleCase {
    const char* name;
    bool mail;
    int url, popup, to, cc, title, body;  // lengths in bytes (popup before its line end)
    const char* message;                  // nullptr: the image is built
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, BoundaryAndOrder) {
    const RuleCase& c = GetParam();
    TagForm form = c.mail ? MakeMailForm(Repeat('u', c.url), Repeat('t', c.to), Repeat('c', c.cc), Repeat('s', c.title),
                                         Repeat('b', c.body), Repeat('p', c.popup))
                          : MakeForm(Repeat('u', c.url), Repeat('p', c.popup));
    ScriptedOperator op;
    Image image;
    // 0xEE marks bytes that were not written. A built image must replace it with zeros in its
    // unused part, and a refused one must leave it everywhere.
    std::memset(image, 0xEE, sizeof image);
    int result = BuildTagImage(op, form, CustomerId{{1, 2}}, image);
    if (c.message == nullptr) {
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(op.messages.empty());
        if (c.mail) {
            // The content ends just before the checksum at most.
            int end = 24 + c.url + 14 + c.to + c.cc + c.title + c.body + static_cast<int>(std::strlen(form.popup));
            // The 14 in the sum above is the mail record's 8 header bytes and three length pairs.
            // The popup is measured after the build, so its line end is included. At the limit of
            // 210 this gives 24 + 14 + 210 = 248.
            EXPECT_LE(end, 248);
            for (int i = end; i < 248; ++i) EXPECT_EQ(image[i], 0) << i;
        }
        // The checksum is the sum of bytes 8 to 247, cut to one byte; the first eight bytes are
        // not part of it.
        unsigned sum = 0;
        for (int i = 8; i < 248; ++i) sum += image[i];
        EXPECT_EQ(image[248], sum % 256);
    } else {
        EXPECT_EQ(result, 0);
        // The rules are tried in a fixed order and the first one broken ends the build, so a form
        // that breaks several still shows one message.
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, c.message);
        EXPECT_EQ(op.messages[0].buttons, Buttons::Ok);
        for (std::uint8_t b : image) ASSERT_EQ(b, 0xEE);  // a refused image leaves the buffer alone
    }
}

// Popup lengths: 38 -> 39 with its CR, 40 -> 40; 1 -> 3 with CR LF.
INSTANTIATE_TEST_SUITE_P(
    Limits, Rules,
    ::testing::Values(RuleCase{"EmptyUrl", false, 0, 0, 0, 0, 0, 0, kEmpty},
                      RuleCase{"EmptyUrlBeatsLongPopup", false, 0, 50, 0, 0, 0, 0, kEmpty},
                      RuleCase{"EmptyToInMailMode", true, 5, 0, 0, 3, 0, 0, kEmpty},
                      RuleCase{"EmptyToBeatsEverything", true, 200, 50, 0, 0, 200, 0, kEmpty},
                      RuleCase{"EmptyToIsFineWithoutMail", false, 5, 0, 0, 0, 0, 0, nullptr},
                      RuleCase{"LongPopupBeatsLongUrl", false, 200, 41, 0, 0, 0, 0, kPopupTooLong},
                      RuleCase{"UrlAndPopup184", false, 144, 40, 0, 0, 0, 0, nullptr},
                      RuleCase{"UrlAndPopup185", false, 145, 40, 0, 0, 0, 0, kUrlTooLong},
                      RuleCase{"UrlAndPopupLineEndCounts", false, 146, 37, 0, 0, 0, 0, kUrlTooLong},  // 146 + 39
                      RuleCase{"UrlAlone184", false, 184, 0, 0, 0, 0, 0, nullptr},
                      RuleCase{"MailUrl184WithPopup", true, 184, 40, 1, 0, 0, 0, kAllTooLong},  // passes rule 3
                      RuleCase{"MailUrl184ShortMail", true, 184, 0, 26, 0, 0, 0, nullptr},
                      RuleCase{"MailUrl185", true, 185, 0, 1, 0, 0, 0, kUrlTooLong},
                      RuleCase{"MailUrl185BeatsMailTooLong", true, 185, 0, 179, 0, 0, 0, kUrlTooLong},
                      RuleCase{"Mail178", true, 1, 40, 38, 40, 30, 30, nullptr},
                      RuleCase{"Mail179", true, 1, 40, 39, 40, 30, 30, kMailTooLong},
                      RuleCase{"MailBeatsAll", true, 100, 40, 39, 40, 30, 30, kMailTooLong},
                      RuleCase{"All210", true, 32, 38, 39, 40, 30, 30, nullptr},  // 32 + 178 = 210
                      RuleCase{"All211", true, 33, 38, 39, 40, 30, 30, kAllTooLong}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TagImage, FullMailImageEndsJustBeforeTheChecksum) {
    // U + T + C + S + B + P = 210: the popup's CR is byte 247.
    TagForm form = MakeMailForm(Repeat('u', 32), Repeat('t', 39), Repeat('c', 40), Repeat('s', 30), Repeat('b', 30),
                                Repeat('p', 38));
    ScriptedOperator op;
    Image image;
    ASSERT_EQ(BuildTagImage(op, form, CustomerId{}, image), 1);
    EXPECT_EQ(image[247], '\r');
    EXPECT_EQ(image[246], 'p');
    // The sum ends at byte 208, the last of the body; the popup's 39 bytes then fill 209 to 247.
    EXPECT_EQ(image[24 + 32 + 8 + 39 + 2 + 40 + 2 + 30 + 2 + 30 - 1], 'b');
}

// An offset of 0 is also what a URL without keywords has. The image therefore gets neither a
// position nor a flag for such a field, although the 20 spaces are written and the form says that
// it has one.
TEST(TagImage, BlankFieldAtTheStartIsNotRecorded) {
    ScriptedOperator op;
    TagForm form = MakeForm("[IM][CT]/x");
    Image image;
    ASSERT_EQ(BuildTagImage(op, form, CustomerId{}, image), 1);
    EXPECT_EQ(form.urlHasIdm, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 24, 22), std::string(20, ' ') + "/x");
    EXPECT_EQ(image[16], 0x00);
    EXPECT_EQ(image[11], 0x00);
}

TEST(TagImage, FlagsFollowTheRecordedFields) {
    struct Case {
        const char* url;
        const char* body;
        // The upper half of the flags belongs to the URL and the lower to the mail: 0x80 and 0x08
        // for a field, 0x40 and 0x04 added for its counter. The position is the offset in the URL
        // plus the 8 bytes of the record before it.
        std::uint8_t flags, urlPosition;
    } cases[] = {
        {"u[IM]", "b", 0x80, 1 + 8},
        {"u[IM][CT]", "b", 0xC0, 1 + 8},
        {"u", "b[IM]", 0x08, 0},
        {"u[IM][CT]", "b[IM][CT]", 0xCC, 1 + 8},
    };
    for (const Case& c : cases) {
        ScriptedOperator op;
        TagForm form = MakeMailForm(c.url, "t", "", "", c.body);
        Image image;
        ASSERT_EQ(BuildTagImage(op, form, CustomerId{}, image), 1) << c.url;
        EXPECT_EQ(image[11], c.flags) << c.url << " " << c.body;
        EXPECT_EQ(image[16], c.urlPosition) << c.url;
        // Byte 22 holds the URL's length after expansion, so with "u[IM]" the mail record starts
        // at 24 + 17 = 41.
        int M = 24 + image[22];
        EXPECT_EQ(image[15], M);
        // Body text after To (1) and the cc and title headers: offset 1 + 0 + 0 + 6 + 1.
        EXPECT_EQ(image[M], (c.flags & 0x08) ? 8 + 8 : 0) << c.body;
    }
}

TEST(TagImage, SettingsByte) {
    // Settings are packed in pairs of bits from the top: sound type, volume, LED, and two bits
    // left 0. Sound 3, volume 2 and LED 1 give 11 10 01 00, or 0xE4. 0xFF is stored as 3, the
    // highest value a pair can hold. A non-zero initRero, even a negative one, sets 0x20 in the
    // last byte.
    struct Case {
        std::uint8_t volume, soundType, led;
        std::int32_t initRero;
        std::uint8_t settings, last;
    } cases[] = {
        {2, 3, 1, 0, 0xE4, 0x00},
        {0xFF, 0xFF, 0xFF, 0, 0xFC, 0x00},
        {3, 0, 3, 1, 0x3C, 0x20},
        {0, 0, 0, -5, 0x00, 0x20},
    };
    for (const Case& c : cases) {
        ScriptedOperator op;
        TagForm form = MakeForm("u");
        form.volume = c.volume;
        form.soundType = c.soundType;
        form.ledPattern = c.led;
        form.initRero = c.initRero;
        Image image;
        ASSERT_EQ(BuildTagImage(op, form, CustomerId{}, image), 1);
        EXPECT_EQ(image[254], c.settings);
        EXPECT_EQ(image[255], c.last);
    }
}

TEST(TagImage, CancelAtAConfirmationBuildsNothing) {
    ScriptedOperator op;
    op.Script({Answer::Cancel});
    TagForm form = MakeForm("u[CT]", "pop");
    Image image;
    std::memset(image, 0xEE, sizeof image);
    EXPECT_EQ(BuildTagImage(op, form, CustomerId{}, image), 0);
    ASSERT_EQ(op.messages.size(), 1u);  // the confirmation, nothing more
    // Without its CR LF the popup shows that the confirmation comes before the line end is added.
    EXPECT_STREQ(form.popup, "pop");
    for (std::uint8_t b : image) ASSERT_EQ(b, 0xEE);
}

TEST(TagImage, KeywordInA239ByteTextFailsItsRule) {
    struct Case {
        bool mail;
        const char* message;
    } cases[] = {{false, kUrlTooLong}, {true, kMailTooLong}};
    for (const Case& c : cases) {
        ScriptedOperator op;
        // 231 + 8 bytes leave no room for the 12 more that the spaces would need. The text keeps
        // its keywords, and at 239 bytes it exceeds the 184 of the URL rule or the 178 of the mail
        // rule, which then refuses it.
        std::string text = Repeat('a', 231) + "[IM][CT]";
        TagForm form = c.mail ? MakeMailForm("u", "t", "", "", text) : MakeForm(text);
        Image image;
        EXPECT_EQ(BuildTagImage(op, form, CustomerId{}, image), 0);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, c.message);
    }
}

}  // namespace
}  // namespace ictag
