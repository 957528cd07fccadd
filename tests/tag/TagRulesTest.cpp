// The byte budget against the image builder: the same rules, the same counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "FormFixture.h"
#include "platform/ControlIds.h"
#include "support/ScriptedOperator.h"
#include "tag/TagImage.h"
#include "tag/TagRules.h"

using namespace ictag;
using ictag::test::MakeForm;
using ictag::test::MakeMailForm;

namespace {

constexpr CustomerId kId{{0x12, 0x34}};

// Pieces that random texts are made of: keywords, a double-byte character
// (あ in code page 932) and plain bytes.
std::string RandomText(std::mt19937& rng, int maxPieces) {
    static const char* pieces[] = {"[IM]", "[CT]", "[IM][CT]", "[CI]", "[UI]", "\x82\xA0", "a", "abcdefghij", ""};
    std::uniform_int_distribution<int> count(0, maxPieces), piece(0, 8);
    std::string text;
    for (int n = count(rng); n > 0; --n) text += pieces[piece(rng)];
    return text.substr(0, kTextField - 1);
}

}  // namespace

TEST(TagRules, BudgetFailsExactlyWhenTheBuilderRefuses) {
    std::mt19937 rng(11);
    std::bernoulli_distribution coin;
    int refused = 0, built = 0;
    for (int i = 0; i < 20000; ++i) {
        TagForm form = coin(rng) ? MakeMailForm(RandomText(rng, 20), RandomText(rng, 8), RandomText(rng, 8),
                                                RandomText(rng, 10), RandomText(rng, 20), RandomText(rng, 5))
                                 : MakeForm(RandomText(rng, 24), RandomText(rng, 5));
        const TagBudget budget = TagBudgetOf(form, kId);
        ScriptedOperator op;
        op.fallback = Answer::Ok;  // every confirmation OK, as the budget assumes
        std::uint8_t image[kTagImageSize];
        const bool ok = BuildTagImage(op, form, kId, image) == 1;
        ASSERT_EQ(budget.Fails(), !ok) << "form " << i;
        if (!ok) {
            // The builder's message is that of the budget's first failing rule.
            ASSERT_FALSE(op.messages.empty());
            ASSERT_EQ(op.messages.back().text, budget.FirstFailing()->message) << "form " << i;
        }
        (ok ? built : refused)++;
    }
    // Both outcomes were met often.
    EXPECT_GT(built, 2000);
    EXPECT_GT(refused, 2000);
}

TEST(TagRules, CountsWhatTheImageHolds) {
    struct Case {
        TagForm form;
        TagRule closest;
        int remaining;
        bool fails;
    } cases[] = {
        // [CI] stays 4 bytes, [IM][CT] becomes 20, the popup gets CR LF.
        {MakeForm("u[CI][IM][CT]", "ABC"), TagRule::Popup, 40 - 5, false},
        // 37 bytes get CR LF (39), 38 a lone CR (39), 40 nothing.
        {MakeForm("u", std::string(37, 'p')), TagRule::Popup, 1, false},
        {MakeForm("u", std::string(38, 'p')), TagRule::Popup, 1, false},
        {MakeForm("u", std::string(41, 'p')), TagRule::Popup, -1, true},
        {MakeForm(std::string(150, 'u'), "p"), TagRule::UrlAndPopup, 184 - 153, false},
        {MakeForm(std::string(168, 'u') + "[IM]", ""), TagRule::UrlAndPopup, 0, false},
        {MakeForm(std::string(169, 'u') + "[IM]", ""), TagRule::UrlAndPopup, -1, true},
        // Mail mode: the URL alone against 184, the mail texts against 178 and 210.
        {MakeMailForm(std::string(100, 'u'), "t", "", std::string(80, 's'), "", ""), TagRule::All, 210 - 181, false},
        {MakeMailForm("u", "t", "c", std::string(176, 's'), "", ""), TagRule::MailAndPopup, 0, false},
        {MakeMailForm("u", "t", "c", "s[IM]", std::string(160, 'b'), ""), TagRule::MailAndPopup, -1, true},
        // An empty URL fails whatever is left.
        {MakeForm("", "p"), TagRule::Popup, 37, true},
    };
    for (const Case& c : cases) {
        const TagBudget budget = TagBudgetOf(c.form, kId);
        EXPECT_EQ(budget.Closest().rule, c.closest) << c.form.url;
        EXPECT_EQ(budget.Closest().Remaining(), c.remaining) << c.form.url;
        EXPECT_EQ(budget.Fails(), c.fails) << c.form.url;
    }
    // The form itself is left as it was.
    TagForm form = MakeForm("u[IM]", "p");
    TagBudgetOf(form, kId);
    EXPECT_STREQ(form.url, "u[IM]");
    EXPECT_STREQ(form.popup, "p");
}

TEST(TagRules, BudgetOfControlsKeepsTheUnwritableCharacterMessage) {
    ScriptedOperator controls;
    controls.texts[IDC_URL] = "http://x/";
    controls.texts[IDC_POPUP] = "ok😀";
    TagForm form = MakeForm("");
    TagBudget budget;
    std::string refusal;
    EXPECT_FALSE(BudgetOfControls(controls, form, kId, budget, refusal));
    EXPECT_EQ(refusal, "ポップアップに、ICタグに書き込めない文字「😀」が含まれています");
    EXPECT_TRUE(controls.messages.empty());  // nothing was shown
    controls.texts[IDC_POPUP] = "ok";
    EXPECT_TRUE(BudgetOfControls(controls, form, kId, budget, refusal));
    EXPECT_EQ(budget.Closest().Remaining(), 40 - 4);
}
