// Decoding a tag image back into its form: round trips of random forms, the
// known images, damaged images and the input formats.
#include "tag/TagDecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "FormFixture.h"
#include "platform/ControlIds.h"
#include "platform/HexText.h"
#include "support/ScriptedOperator.h"
#include "tag/CollectForm.h"
#include "tag/Cp932.h"
#include "tag/TagDump.h"
#include "tag/TagImage.h"

namespace ictag {
namespace {

using Image = std::array<std::uint8_t, kTagImageSize>;

// Success alone copies the bytes out, so a refused form leaves `image` as it was. The form is
// taken by value, so the caller's record stays unchanged whatever happens to it here.
bool Build(TagForm form, const CustomerId& id, Image& image) {
    ScriptedOperator op;
    // The script is empty, so every message box gets this answer; left alone, the operator would
    // press Cancel.
    op.fallback = Answer::Ok;  // keyword confirmations answered OK
    std::uint8_t bytes[kTagImageSize];
    if (!BuildTagImage(op, form, id, bytes)) return false;
    std::memcpy(image.data(), bytes, sizeof bytes);
    return true;
}

// The image of a form typed in UTF-8, collected as the dialog and `ictag
// image` collect it.
bool BuildTyped(const std::string (&texts)[6], bool mail, int volume, int sound, int led, bool init,
                const CustomerId& id, Image& image) {
    // The operator stands in for the dialog: CollectForm reads the texts, combos and check box
    // from its maps. `texts` must follow the order of `ids` (URL, popup, To, cc, title, body),
    // since the two arrays are matched by index alone. False means that either the collecting or
    // the building refused the input.
    ScriptedOperator op;
    const int ids[6] = {IDC_URL, IDC_POPUP, IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY};
    for (int i = 0; i < 6; ++i) op.texts[ids[i]] = texts[i];
    // An index of -1 is what the operator also reports for a combo it does not know, so a caller
    // passes -1 for a combo with nothing selected.
    op.combos = {{IDC_VOLUME, volume}, {IDC_SOUND_TYPE, sound}, {IDC_LED_PATTERN, led}};
    op.checks[IDC_INIT_RERO] = init ? 1 : 0;
    TagForm form;
    ResetTagForm(form);
    // Mail mode is set in the record itself, after the reset, because none of the controls filled
    // in above carries it.
    form.mailEnabled = mail ? 1 : 0;
    if (!CollectForm(op, form)) return false;
    return Build(form, id, image);
}

// Bytes that are not valid code page 932 fail the test but do not stop it: the text still comes
// back, with each such byte shown as \xNN, so a later comparison prints something readable.
std::string Utf8(const std::string& cp932) {
    std::string out;
    EXPECT_TRUE(Cp932ToUtf8(cp932, out));
    return out;
}

// The property checked is image to fields to the same image, not form to fields. The fields may
// differ from what was typed: "[CI]" comes back as the ID's digits, "1234" for example, and typing
// those digits must give the same bytes.
TEST(TagDecode, RandomFormsDecodeWithoutFaultsAndBuildTheSameImageAgain) {
    // Pieces that make the keyword rules bite: keywords twice, "[IM]" first,
    // hex digits as second bytes of double-byte characters, the popup's
    // line-end lengths.
    const char* pieces[] = {"a",    "Z9",   "/?x=", " ",  "あ", "漢字", "ｱ",    "〜", "\\", "[IM]", "[IM][CT]",
                            "[CT]", "[CI]", "[UI]", "ソ", "表", "AB01", "1234", "[",  "]",  "\r\n", "0123456789"};
    // A fixed seed, and plain remainders in place of the library's distributions, whose results
    // vary between implementations, give the same forms on every system. A failing round can
    // therefore be repeated; adding or moving a draw changes all the forms after it.
    std::mt19937 random(12);
    int built = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string texts[6];
        for (std::string& text : texts) {
            // 0 to 11 pieces, so empty texts occur too, and the longest text is 11 times
            // "0123456789", 110 bytes.
            const int n = static_cast<int>(random() % 12);
            for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
        }
        if (random() % 4 == 0) texts[1] = std::string(34 + random() % 7, 'p');  // popups of 34 to 40 bytes
        const bool mail = random() % 2 == 0;
        // The IDs are drawn so that AB01 and 1234 come up, which are also pieces of the texts: a
        // literal "1234" in a text then looks just like an expanded "[CI]". The mixed IDs AB34 and
        // 1201 occur as well.
        const CustomerId id{{static_cast<std::uint8_t>(random() % 3 == 0 ? 0xAB : 0x12),
                             static_cast<std::uint8_t>(random() % 3 == 0 ? 0x01 : 0x34)}};
        // Volume has one value more than the other two: 4 is turned into -1 in the call below, a
        // combo with nothing selected.
        const int volume = static_cast<int>(random() % 5), sound = static_cast<int>(random() % 4),
                  led = static_cast<int>(random() % 4);
        Image image;
        // A refused form is no failure here, only a round without a check. The count at the end
        // keeps the test from passing when nearly all are refused.
        if (!BuildTyped(texts, mail, volume == 4 ? -1 : volume, sound, led, random() % 2 == 0, id, image)) continue;
        ++built;
        SCOPED_TRACE(HexDigits(image.data(), image.size()));

        DecodedTag tag;
        ASSERT_TRUE(DecodeTagImage(image.data(), tag)) << FormatDecodedTag(tag);
        EXPECT_EQ(tag.customerId.bytes[0], id.bytes[0]);
        // The decoded texts, typed in again (as `ictag image` takes them).
        const std::string again[6] = {Utf8(tag.url),    Utf8(tag.popup),     Utf8(tag.mailTo),
                                      Utf8(tag.mailCc), Utf8(tag.mailTitle), Utf8(tag.mailBody)};
        Image rebuilt{};
        // The settings are the decoded ones too, so a volume typed as -1 is entered again as the
        // value the image holds. Only the customer ID is still the original.
        ASSERT_TRUE(BuildTyped(again, tag.mail, tag.volume, tag.soundType, tag.ledPattern, tag.initCard, id, rebuilt));
        // Compared as hex digits so that a failure prints two readable strings.
        ASSERT_EQ(HexDigits(rebuilt.data(), rebuilt.size()), HexDigits(image.data(), image.size()))
            << FormatDecodedTag(tag);
        // And as a form record, in code page 932.
        TagForm form;
        // This way skips the operator and CollectForm: the decoded fields go straight into a
        // record, so DecodedForm is checked apart from the conversion to UTF-8 and back.
        DecodedForm(tag, form);
        ASSERT_TRUE(Build(form, id, rebuilt));
        ASSERT_EQ(rebuilt, image);
    }
    // Out of 3000 rounds.
    EXPECT_GT(built, 1000);
}

// In the URL text the field follows "/D/?CI=1234&UI=[UI]&IDm=", 24 bytes, and the URL starts at
// image byte 24, hence 24 + 24 = 48. "[IM][CT]" takes 20 bytes, 48 to 67; "[IM]" alone takes 16,
// as 44 to 59 in the mail title.
TEST(TagDecode, TheKnownImagesGiveTheirFields) {
    Image url, mail;
    ASSERT_TRUE(Build(test::MakeForm("/D/?CI=[CI]&UI=[UI]&IDm=[IM][CT]", "ABC"), {{0x12, 0x34}}, url));
    TagForm m = test::MakeMailForm("U[CI]", "to", "", "T[IM]", "B[CI]", "Hi");
    // Values unlike those MakeForm leaves (volume 3, sound type 0, LED 3, no init), and unlike
    // each other where they are numbers, so that swapped or ignored settings show.
    m.volume = 1, m.soundType = 2, m.ledPattern = 0, m.initRero = 1;
    ASSERT_TRUE(Build(m, {{0xAB, 0x01}}, mail));

    DecodedTag tag;
    ASSERT_TRUE(DecodeTagImage(url.data(), tag));
    EXPECT_EQ(FormatDecodedTag(tag),
              "mode: URL\ncustomer-id: 1234\nurl: /D/?CI=1234&UI=[UI]&IDm=[IM][CT]\npopup: ABC\nto: \ncc: \n"
              "title: \nbody: \nvolume: 3\nsound-type: 0\nled: 3\ninit-card: no\n"
              "url-field: [IM][CT] at byte 24 of the URL (image bytes 48 to 67)\nmail-field: none\n");

    ASSERT_TRUE(DecodeTagImage(mail.data(), tag));
    EXPECT_EQ(FormatDecodedTagJson(tag),
              "{\"mode\": \"mail\", \"customer-id\": \"AB01\", \"url\": \"UAB01\", \"popup\": \"Hi\", \"to\": \"to\", "
              "\"cc\": \"\", \"title\": \"T[IM]\", \"body\": \"BAB01\", \"volume\": 1, \"sound-type\": 2, \"led\": 0, "
              "\"init-card\": true, \"url-field\": null, \"mail-field\": {\"keyword\": \"[IM]\", \"text\": \"title\", "
              "\"offset\": 1, \"first\": 44, \"last\": 59}, \"faults\": []}\n");
}

// Sets the checksum that goes with the bytes, so that only the damage shows.
void Reseal(Image& image) { image[layout::kChecksum] = TagChecksum(image.data()); }

TEST(TagDecode, DamagedImagesAreDecodedAsFarAsTheyAreSoundWithALinePerFault) {
    // URL: "http://t.example.jp/?" and its blank field at bytes 24 to 60, the
    // popup at 61 to 69.
    Image good;
    ASSERT_TRUE(Build(test::MakeForm("http://t.example.jp/?[IM]", "welcome"), {{0x12, 0x34}}, good));
    // Mail: the URL "U" at byte 24, the mail record at 25: To at 33 to 39, cc
    // after its length pair at 42 and 43, the title (its blank field from
    // byte 47) after its pair at 46 to 62, the body at 65, the popup at 66 to 69.
    Image mail;
    ASSERT_TRUE(Build(test::MakeMailForm("U", "to@x.jp", "cc", "T[IM]", "B", "Hi"), {{0x12, 0x34}}, mail));
    // The mail cases below write to fixed byte numbers counted from 25. If the layout moves, the
    // test stops here instead of damaging the wrong bytes.
    ASSERT_EQ(mail[layout::kMailRecordAt], 25);
    DecodedTag sound;
    ASSERT_TRUE(DecodeTagImage(good.data(), sound)) << FormatDecodedTag(sound);
    ASSERT_TRUE(DecodeTagImage(mail.data(), sound)) << FormatDecodedTag(sound);
    struct Case {
        const char* what;
        // Damage that should show one fault keeps related bytes in step. For the URL length of
        // 250, bytes 20 and 17 become 252 and 255, so the lengths agree and only the end, 24 + 250
        // = 274, is wrong. Writing 8 + 3 to byte 16 moves the blank field to 24 + 3 = 27, the "p"
        // of "http".
        void (*damage)(Image&);
        // The beginning of the fault line is enough, and other fault lines may stand beside it.
        const char* fault;
        const char* url;  // nullptr: not looked at
        bool mail = false;
    } cases[] = {
        {"checksum", [](Image& i) { i[248] ^= 1; }, "bad checksum: byte 248 holds 0x", "http://t.example.jp/?[IM]"},
        {"URL length past the end", [](Image& i) { i[22] = 250, i[17] = 255, i[20] = 252, Reseal(i); },
         "length byte past the end: URL (250 bytes from byte 24", nullptr},
        {"text not code page 932", [](Image& i) { i[24] = 0xA0, i[25] = 0x85, i[26] = 0x20, Reseal(i); },
         "text not valid code page 932: \\xA0", nullptr},
        {"magic", [](Image& i) { i[0] = 'X'; }, "no tag image: bytes 0 to 3 are not \"OS7c\"",
         "http://t.example.jp/?[IM]"},
        {"blank field without spaces", [](Image& i) { i[16] = 8 + 3, Reseal(i); },
         "URL blank field at byte 27 holds no spaces", nullptr},
        {"stray byte after the content", [](Image& i) { i[200] = 1, Reseal(i); },
         "stray bytes between the content and the checksum, from byte 200", "http://t.example.jp/?[IM]"},
        {"customer ID copy", [](Image& i) { i[251] = 0; }, "customer ID copies differ: bytes 250-251", nullptr},
        {"popup without its line end", [](Image& i) { i[68] = 'x', i[69] = 'y', Reseal(i); },
         "the popup lacks its line end", nullptr},
        {"no record at all", [](Image& i) { i.fill(0); }, "no URL record at byte 16", nullptr},
        {"customer ID copy in the header", [](Image& i) { i[10] ^= 1, Reseal(i); },
         "customer ID copies differ: bytes 9-10 against bytes 4-5", "http://t.example.jp/?[IM]"},
        {"unknown image type", [](Image& i) { i[8] = 0x05, Reseal(i); },
         "unknown image type 0x05 at byte 8 (taken as URL mode)", "http://t.example.jp/?[IM]"},
        {"mail mode byte", [](Image& i) { i[14] = 1, Reseal(i); }, "byte 14 does not match the image type",
         "http://t.example.jp/?[IM]"},
        {"URL record lengths", [](Image& i) { i[20] += 1, Reseal(i); },
         "URL record lengths disagree (bytes 17, 20 and 22)", nullptr},
        {"settings low bits", [](Image& i) { i[254] |= 1; }, "stray bits in bytes 249 to 255", nullptr},
        {"init card byte", [](Image& i) { i[255] = 0x01; }, "stray bits in bytes 249 to 255", nullptr},
        {"byte after the checksum", [](Image& i) { i[249] = 1; }, "stray bits in bytes 249 to 255", nullptr},
        {"keyword flags", [](Image& i) { i[11] &= ~layout::kUrlField, Reseal(i); },
         "keyword flags at byte 11 do not match the blank fields", "http://t.example.jp/?[IM]"},
        {"zero byte in a text", [](Image& i) { i[26] = 0, Reseal(i); }, "a text holds a zero byte: ht\\x00p://",
         nullptr},
        {"mail record position", [](Image& i) { i[15] = 26, Reseal(i); },
         "byte 15 holds 26, the mail record starts at 25", "U", true},
        {"no mail record", [](Image& i) { i[25 + 2] = 0, Reseal(i); }, "no mail record at byte 25", "U", true},
        {"mail record lengths", [](Image& i) { i[25 + 1] += 1, Reseal(i); },
         "mail record lengths disagree (bytes 26 and 29)", "U", true},
        {"non-zero after a length", [](Image& i) { i[41] = 1, Reseal(i); }, "byte 41 after a length is not zero", "U",
         true},
        {"mail record shorter than its texts", [](Image& i) { i[25 + 4] = 20, i[25 + 1] = 26, Reseal(i); },
         "mail record length 20 is shorter than its texts", "U", true},
        {"mail blank field without spaces", [](Image& i) { i[25] += 1, Reseal(i); },
         "mail blank field at byte 48 holds no spaces of its width", "U", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up.
        Image image = c.mail ? mail : good;
        c.damage(image);
        DecodedTag tag;
        EXPECT_FALSE(DecodeTagImage(image.data(), tag));
        const std::string text = FormatDecodedTag(tag);
        // The line break in front ties the match to the start of a line, so a text that merely
        // contains "fault: " does not count.
        EXPECT_NE(text.find(std::string("\nfault: ") + c.fault), std::string::npos) << text;
        if (c.url) {
            EXPECT_EQ(Utf8(tag.url), c.url);
        }
    }
}

TEST(TagDecode, ControlCharactersAreEscapedInTheLinesAndInJson) {
    // Quote, backslash, tab, CR LF and two other control characters.
    Image image;
    // The literal is split after \x01 and \x7F because a hex escape takes every hex digit that
    // follows: "\x01e" would be the single character 0x1E.
    ASSERT_TRUE(Build(test::MakeForm("/a\"b\\c\td\x01"
                                     "e\x7F"
                                     "f",
                                     "x\r\ny"),
                      {{0x12, 0x34}}, image));
    DecodedTag tag;
    ASSERT_TRUE(DecodeTagImage(image.data(), tag)) << FormatDecodedTag(tag);
    const std::string lines = FormatDecodedTag(tag);
    EXPECT_NE(lines.find("\nurl: /a\"b\\c\\td\\x01e\\x7Ff\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("\npopup: x\\r\\ny\n"), std::string::npos) << lines;
    const std::string json = FormatDecodedTagJson(tag);
    EXPECT_NE(json.find("\"url\": \"/a\\\"b\\\\c\\td\\u0001e\\u007Ff\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"popup\": \"x\\r\\ny\""), std::string::npos) << json;
}

TEST(TagDecode, InputIsRawBytesOrTheHexOrDumpLines) {
    Image good;
    ASSERT_TRUE(Build(test::MakeForm("http://t.example.jp/", "x"), {{0x12, 0x34}}, good));
    const std::string hex = FormatTagHex(good.data(), "\n");
    const std::string dump = FormatTagDump(good.data(), "\n");
    const std::string dumpCrLf = FormatTagDump(good.data(), "\r\n");
    const std::string raw(reinterpret_cast<const char*>(good.data()), good.size());
    std::string lower = hex;
    // The cast matters: tolower is undefined for a negative char.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    for (const std::string& input : {hex, dump, dumpCrLf, raw, lower, hex.substr(0, hex.size() - 1)}) {
        // Zeroed for each input, so that a match cannot come from an earlier parse.
        std::uint8_t image[kTagImageSize] = {};
        std::string error;
        ASSERT_TRUE(ParseTagImageInput(input, image, error)) << input;
        EXPECT_EQ(std::memcmp(image, good.data(), kTagImageSize), 0);
    }
    // The same texts as Windows editors and shells save them: UTF-8 with a
    // byte order mark, UTF-16 of either byte order with its mark.
    const auto utf16 = [](const std::string& text, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        // Each char becomes one unit with a zero high byte, which is right for ASCII text only.
        // The braces build two-character strings; a literal would end at its zero byte.
        for (char ch : text) out += little ? std::string{ch, '\0'} : std::string{'\0', ch};
        return out;
    };
    for (const std::string& input : {"\xEF\xBB\xBF" + dumpCrLf, utf16(dumpCrLf, true), utf16(hex, false)}) {
        std::uint8_t image[kTagImageSize] = {};
        std::string error;
        ASSERT_TRUE(ParseTagImageInput(input, image, error)) << input.size();
        EXPECT_EQ(std::memcmp(image, good.data(), kTagImageSize), 0);
    }
    // A raw image that happens to begin like a mark stays raw.
    std::string markedRaw = raw;
    // The replacement also destroys the "OS" of the magic, and the input is still accepted:
    // parsing only obtains the bytes, and judging them is left to DecodeTagImage.
    markedRaw.replace(0, 2, "\xFF\xFE");
    std::uint8_t kept[kTagImageSize] = {};
    std::string keptError;
    ASSERT_TRUE(ParseTagImageInput(markedRaw, kept, keptError));
    EXPECT_EQ(std::memcmp(kept, markedRaw.data(), kTagImageSize), 0);

    std::string wide = utf16(dump, true);
    // After the 2 bytes of the mark, unit n has its high byte at 3 + 2n, so index 41 is the high
    // byte of unit 19. A reader that dropped high bytes would take the text for a good dump.
    wide[41] = '\x30';  // a unit past ASCII (U+30xx)
    std::string odd = utf16(hex, true);
    odd.pop_back();  // half a unit
    // In order: empty, too short, too long, a raw image short of one byte, a letter that is no hex
    // digit, an odd number of digits, the two damaged UTF-16 texts, UTF-16 without its mark, and a
    // UTF-8 mark cut to two bytes.
    for (const std::string& input :
         {std::string(), hex.substr(0, hex.size() - 34), hex + hex.substr(0, 33), raw.substr(1), "G" + hex.substr(1),
          std::string(31, '0') + "\n", wide, odd, utf16(hex, true).substr(2), "\xEF\xBB" + hex}) {
        std::uint8_t image[kTagImageSize] = {};
        std::string error;
        EXPECT_FALSE(ParseTagImageInput(input, image, error));
        // rfind from position 0 can match only at the start, so this tests the beginning of the
        // message and leaves the rest of its wording free.
        EXPECT_EQ(error.rfind("not a tag image", 0), 0u);
    }
}

}  // namespace
}  // namespace ictag
