/*
 * Tests how the form's controls become a tag record. A ScriptedOperator holds the control state,
 * CollectForm copies it into a TagForm as code page 932 text and single-byte choices, and
 * OnBnClickedSendMail sets the mail flag and enables or disables the mail edits. The two are
 * separate steps on the same record: collecting leaves the flag alone, and the switch leaves the
 * texts alone. The flag still matters to collecting, as it decides whether an unwritable mail text
 * refuses the form.
 */
#include "tag/CollectForm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FormFixture.h"
#include "platform/ControlIds.h"
#include "support/ScriptedOperator.h"

namespace ictag {
namespace {

// googletest builds a new fixture for each test, so changes to op or form do not carry over.
class CollectFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTagForm(form);
        // A combo missing from the map reads as -1, so a test that sets none still needs these
        // selections to get ordinary values.
        op.combos = {{IDC_VOLUME, 3}, {IDC_SOUND_TYPE, 0}, {IDC_LED_PATTERN, 3}};
    }
    ScriptedOperator op;
    TagForm form;
};

TEST(TagFormReset, StartValues) {
    TagForm form;
    // Filled with a nonzero pattern first, so that a field ResetTagForm skips shows up below
    // instead of being zero by luck.
    std::memset(&form, 0x5A, sizeof form);
    ResetTagForm(form);
    for (const char* text : {form.url, form.popup, form.mailTo, form.mailCc, form.mailTitle, form.mailBody})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(form.mailEnabled, 0);
    // The OR is 0 only when each of the four flags is 0.
    EXPECT_EQ(form.urlHasIdm | form.urlHasCounter | form.mailHasIdm | form.mailHasCounter, 0);
    EXPECT_EQ(form.urlFieldOffset | form.mailFieldOffset, 0);
    EXPECT_EQ(form.volume, 3);
    EXPECT_EQ(form.soundType, 0);
    EXPECT_EQ(form.ledPattern, 3);
    EXPECT_EQ(form.initRero, 0);
}

TEST_F(CollectFormTest, CopiesEveryControlAsCodePage932) {
    op.texts = {{IDC_URL, "http://x/?[CI]"}, {IDC_POPUP, "ポップアップサンプル"}, {IDC_MAIL_TO, "to@x"},
                {IDC_MAIL_CC, "cc@x"},       {IDC_MAIL_TITLE, "Sample Title"},    {IDC_MAIL_BODY, "本文"}};
    op.combos = {{IDC_VOLUME, 2}, {IDC_SOUND_TYPE, 1}, {IDC_LED_PATTERN, 0}};
    op.checks = {{IDC_INIT_RERO, 1}};
    form.urlHasIdm = 1;  // keyword fields and the mail switch are not CollectForm's
    form.urlFieldOffset = 7;

    ASSERT_EQ(CollectForm(op, form), 1);
    EXPECT_STREQ(form.url, "http://x/?[CI]");
    // Ten full-width characters at two bytes each; the same text takes 30 bytes in UTF-8.
    EXPECT_EQ(std::strlen(form.popup), 20u);
    EXPECT_STREQ(form.popup, "\x83\x7C\x83\x62\x83\x76\x83\x41\x83\x62\x83\x76\x83\x54\x83\x93\x83\x76\x83\x8B");
    EXPECT_STREQ(form.mailTo, "to@x");
    EXPECT_STREQ(form.mailCc, "cc@x");
    EXPECT_STREQ(form.mailTitle, "Sample Title");
    EXPECT_STREQ(form.mailBody, "\x96\x7B\x95\xB6");
    EXPECT_EQ(form.volume, 2);
    EXPECT_EQ(form.soundType, 1);
    EXPECT_EQ(form.ledPattern, 0);
    EXPECT_EQ(form.initRero, 1);
    EXPECT_EQ(form.mailEnabled, 0);  // mail texts are copied even with the mail off
    EXPECT_EQ(form.urlHasIdm, 1);
    EXPECT_EQ(form.urlFieldOffset, 7);
    EXPECT_TRUE(op.messages.empty());
}

// The limit counts code page bytes, not UTF-8 bytes: あ counts as two here, though it is three in
// the source string. The popup therefore keeps 237 + 2 = 239 bytes, while the body stops at 238.
TEST_F(CollectFormTest, LongTextsAreCutTo239BytesWithoutHalfACharacter) {
    op.texts[IDC_URL] = std::string(300, 'u');
    op.texts[IDC_POPUP] = std::string(237, 'p') + "あい";     // 241 bytes: い would be split
    op.texts[IDC_MAIL_BODY] = std::string(238, 'b') + "あ";   // 240 bytes: あ would be split
    op.texts[IDC_MAIL_TITLE] = std::string(237, 't') + "あ";  // 239 bytes: fits exactly
    ASSERT_EQ(CollectForm(op, form), 1);
    EXPECT_EQ(std::string(form.url), std::string(239, 'u'));
    EXPECT_EQ(std::string(form.popup), std::string(237, 'p') + "\x82\xA0");
    EXPECT_EQ(std::string(form.mailBody), std::string(238, 'b'));
    EXPECT_EQ(std::string(form.mailTitle), std::string(237, 't') + "\x82\xA0");
}

TEST_F(CollectFormTest, ComboWithoutSelectionGives0xFF) {
    // The index is stored in one byte: -1 becomes 0xFF, and 0x102 loses its high part.
    op.combos = {{IDC_VOLUME, -1}, {IDC_LED_PATTERN, 0x102}};  // IDC_SOUND_TYPE missing: -1
    op.texts[IDC_URL] = "u";
    ASSERT_EQ(CollectForm(op, form), 1);
    EXPECT_EQ(form.volume, 0xFF);
    EXPECT_EQ(form.soundType, 0xFF);
    EXPECT_EQ(form.ledPattern, 0x02);  // low 8 bits
}

TEST_F(CollectFormTest, RefusesACharacterTheCodePageLacksNamingTheField) {
    struct Case {
        int id;
        const char* message;
    } cases[] = {
        {IDC_URL, "ＵＲＬ情報に、ICタグに書き込めない文字「😀」が含まれています"},
        {IDC_POPUP, "ポップアップに、ICタグに書き込めない文字「😀」が含まれています"},
        {IDC_MAIL_TO, "Ｔｏに、ICタグに書き込めない文字「😀」が含まれています"},
        {IDC_MAIL_CC, "ｃｃに、ICタグに書き込めない文字「😀」が含まれています"},
        {IDC_MAIL_TITLE, "タイトルに、ICタグに書き込めない文字「😀」が含まれています"},
        {IDC_MAIL_BODY, "本文に、ICタグに書き込めない文字「😀」が含まれています"},
    };
    for (const Case& c : cases) {
        // A new operator and record for each case, so the message count and the empty fields below
        // belong to this case alone.
        ScriptedOperator op;
        TagForm form;
        ResetTagForm(form);
        // The mail cases need the switch on: with it off, an unwritable mail text does not refuse
        // the form.
        form.mailEnabled = 1;
        // Writable texts in the other fields make a partial copy visible: when the body is
        // refused, a URL already copied would read "u".
        op.texts = {{IDC_URL, "u"}, {IDC_MAIL_TO, "t"}};
        op.texts[c.id] = "ok 😀 ok";
        EXPECT_EQ(CollectForm(op, form), 0);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, c.message);
        EXPECT_EQ(op.messages[0].buttons, Buttons::Ok);
        EXPECT_STREQ(form.url, "");  // the record is left as it was
        EXPECT_STREQ(form.mailTo, "");
    }
}

TEST_F(CollectFormTest, WithTheMailOffAnUnwritableMailTextDoesNotStopTheWrite) {
    // The same character that is refused above with the mail on; the fixture's reset form has the
    // mail off.
    op.texts = {{IDC_URL, "u"}, {IDC_MAIL_TO, "a@b"}, {IDC_MAIL_BODY, "😀"}};
    ASSERT_EQ(CollectForm(op, form), 1);
    EXPECT_STREQ(form.mailTo, "a@b");
    EXPECT_STREQ(form.mailBody, "");
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(CollectFormTest, MailSwitchChangesOnlyTheFlagAndTheEdits) {
    const int mailEdits[] = {IDC_MAIL_TO, IDC_MAIL_CC, IDC_MAIL_TITLE, IDC_MAIL_BODY};
    op.texts = {{IDC_URL, "u"}, {IDC_MAIL_TO, "to"}, {IDC_MAIL_TITLE, "title"}};
    // Collected before the switch is touched, so the checks after switching off can show that the
    // texts stay in the record.
    ASSERT_EQ(CollectForm(op, form), 1);

    op.checks[IDC_SEND_MAIL] = 1;
    OnBnClickedSendMail(op, form);
    EXPECT_EQ(form.mailEnabled, 1);
    // at() throws for an id the handler never enabled or disabled, so a forgotten edit fails the
    // test instead of reading as a default.
    for (int id : mailEdits) EXPECT_TRUE(op.enabled.at(id)) << id;

    op.checks[IDC_SEND_MAIL] = 0;
    OnBnClickedSendMail(op, form);
    EXPECT_EQ(form.mailEnabled, 0);
    for (int id : mailEdits) EXPECT_FALSE(op.enabled.at(id)) << id;
    EXPECT_STREQ(form.mailTo, "to");
    EXPECT_STREQ(form.mailTitle, "title");

    // The flag is 0 before this click, so a handler that took any nonzero state as checked would
    // turn it to 1.
    op.checks[IDC_SEND_MAIL] = 2;  // indeterminate is not "checked"
    OnBnClickedSendMail(op, form);
    EXPECT_EQ(form.mailEnabled, 0);

    // A later collection keeps the switch as it is.
    op.checks[IDC_SEND_MAIL] = 1;
    OnBnClickedSendMail(op, form);
    ASSERT_EQ(CollectForm(op, form), 1);
    EXPECT_EQ(form.mailEnabled, 1);
}

}  // namespace
}  // namespace ictag
