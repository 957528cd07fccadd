/*
 * Prepares a form's texts as the image will hold them, measures them and checks the lengths
 * against one table of limits. The order is fixed: PrepareImageTexts changes the form,
 * MeasureImageTexts counts the result, EvaluateTagRules judges the counts without touching the
 * form. TagBudgetOf runs the same steps on a copy with an operator that answers by itself, and
 * BudgetOfControls first fills such a copy from the live controls.
 */
#include "tag/TagRules.h"

#include <cstdio>
#include <cstring>

#include "tag/CollectForm.h"
#include "tag/Keywords.h"
#include "tag/TagImage.h"

namespace ictag {
namespace {

using layout::kPopupCrLfUpTo;

struct RuleRow {
    TagRule rule;
    const char* name;
    const char* field;  // in the mail mode, where it differs
    const char* mailField;
    bool atLeast;
    int limit;
    const char* message;
};

// The rows must stand in the order of TagRule: each is copied to the same index of
// TagBudget::rules, where Closest looks up the popup by its enum value. The order also decides
// which message is shown when several rules fail.
constexpr RuleRow kRules[kTagRuleCount] = {
    {TagRule::NotEmpty, "URL and mail To not empty", "URL", "メールTo", true, 1,
     "空のURL情報やメールToアドレスは設定できません"},
    {TagRule::Popup, "popup", "ポップアップ", "ポップアップ", false, 40,
     "ポップアップの長さは最大40文字（半角）までです"},
    {TagRule::UrlAndPopup, "URL and popup", "URL＋ポップアップ", "URL", false, 184,
     "URLとポップアップを合わせた長さは最大184文字（半角）までです"},
    {TagRule::MailAndPopup, "mail and popup", "メール＋ポップアップ", "メール＋ポップアップ", false, 178,
     "メール各パラメータとポップアップを合わせた長さは最大178文字（半角）までです"},
    {TagRule::All, "URL, mail and popup", "URL＋メール＋ポップアップ", "URL＋メール＋ポップアップ", false, 210,
     "URLおよびメール各パラメータとポップアップを合わせた長さは最大210文字（半角）までです"},
};

int Length(const char* text) { return static_cast<int>(std::strlen(text)); }

// The line end counts towards the popup's limit of 40: 37 bytes become 39 with CR LF, 38 become 39
// with a lone CR, 39 and 40 stay as they are.
void AppendPopupLineEnd(char (&popup)[kTextField]) {
    int n = Length(popup);
    // Three bytes are copied, not two, to bring the terminating zero along.
    if (n >= 1 && n <= kPopupCrLfUpTo) std::memcpy(popup + n, "\r\n", 3);
    else if (n == kPopupCrLfUpTo + 1)
        std::memcpy(popup + n, "\r", 2);
}

// Bytes one rule counts, and whether it applies in the form's mode.
int Used(TagRule rule, const TagLengths& n, bool& checked) {
    const int mailTexts = n.to + n.cc + n.title + n.body;
    checked = true;
    switch (rule) {
        case TagRule::NotEmpty:
            // Taking the shorter text lets one test cover both: a URL of 20 bytes with an empty To
            // gives 0, which is below 1.
            return n.mail && n.to < n.url ? n.to : n.url;
        case TagRule::Popup:
            return n.popup;
        case TagRule::UrlAndPopup:
            // In mail mode the popup lies in the mail record, so it counts there and not here.
            return n.mail ? n.url : n.url + n.popup;
        case TagRule::MailAndPopup:
            checked = n.mail;
            return mailTexts + n.popup;
        case TagRule::All:
            // Needed besides the separate limits: a URL of 100 bytes and 120 bytes of mail and
            // popup pass 184 and 178, but their 220 exceed 210.
            checked = n.mail;
            return n.url + mailTexts + n.popup;
    }
    return 0;
}

// An operator that answers every keyword confirmation with OK and shows
// nothing.
class QuietOperator : public Operator {
public:
    Answer MessageBox(const std::string&, Buttons) override { return Answer::Ok; }
    void BeginWaitCursor() override {}
    void EndWaitCursor() override {}
    std::string GetControlText(int) override { return {}; }
    void SetControlText(int, const std::string&) override {}
    int GetComboIndex(int) override { return -1; }
    int GetCheckState(int) override { return 0; }
    void EnableControl(int, bool) override {}
};

// The operator's controls, read as they are; the message a collection would
// show is kept instead of shown.
class ControlReader : public QuietOperator {
public:
    explicit ControlReader(Operator& controls) : controls_(controls) {}
    Answer MessageBox(const std::string& text, Buttons) override {
        // A later message replaces an earlier one.
        message = text;
        return Answer::Ok;
    }
    std::string GetControlText(int id) override { return controls_.GetControlText(id); }
    int GetComboIndex(int id) override { return controls_.GetComboIndex(id); }
    int GetCheckState(int id) override { return controls_.GetCheckState(id); }
    std::string message;

private:
    Operator& controls_;
};

}  // namespace

const RuleFigure* TagBudget::FirstFailing() const {
    for (const RuleFigure& r : rules) {
        if (r.fails) return &r;
    }
    return nullptr;
}

const RuleFigure& TagBudget::Closest() const {
    // The popup rule is checked in both modes.
    const RuleFigure* closest = &rules[static_cast<int>(TagRule::Popup)];
    for (const RuleFigure& r : rules) {
        // The strict comparison keeps the first of equals. A popup of 39 leaves 1 byte and a URL
        // and popup of 139 leave 45, so the popup is returned.
        if (r.checked && !r.atLeast && r.Remaining() < closest->Remaining()) closest = &r;
    }
    return *closest;
}

TagBudget EvaluateTagRules(const TagLengths& lengths) {
    TagBudget budget;
    for (int i = 0; i < kTagRuleCount; ++i) {
        const RuleRow& row = kRules[i];
        RuleFigure& r = budget.rules[i];
        r.rule = row.rule;
        r.name = row.name;
        // The empty-text rule names the text it counts: the URL, or in the
        // mail mode the shorter of the URL and the mail's To.
        const bool mailField = row.rule == TagRule::NotEmpty ? lengths.mail && lengths.to < lengths.url : lengths.mail;
        r.field = mailField ? row.mailField : row.field;
        r.message = row.message;
        r.atLeast = row.atLeast;
        r.limit = row.limit;
        r.used = Used(row.rule, lengths, r.checked);
        // A rule outside the form's mode does not fail, though its `used` is still filled in.
        r.fails = r.checked && (row.atLeast ? r.used < row.limit : r.used > row.limit);
    }
    return budget;
}

std::string FormatRuleFigure(const RuleFigure& r) {
    char text[160];
    if (!r.checked) {
        // "at most" can be fixed here, because Used clears `checked` for two rules only and both
        // are most-rules.
        std::snprintf(text, sizeof text, "%s: at most %d bytes, not checked in URL mode", r.name, r.limit);
    } else {
        std::snprintf(text, sizeof text, "%s: %s %d byte%s, used %d", r.name, r.atLeast ? "at least" : "at most",
                      r.limit, r.limit == 1 ? "" : "s", r.used);
    }
    return text;
}

// Call it once for a form: a second call would measure the popup with its line end and add
// another, 10 bytes becoming 12 and then 14. On Cancel it returns before the customer ID and the
// line end are applied.
int PrepareImageTexts(Operator& op, TagForm& form, const CustomerId& id) {
    if (!PrepareIdmFields(op, form)) return 0;
    ApplyCustomerId(form, id);
    AppendPopupLineEnd(form.popup);
    return 1;
}

TagLengths MeasureImageTexts(const TagForm& form) {
    TagLengths n;
    // Only the value 1 turns the mail mode on; any other counts as URL mode.
    n.mail = form.mailEnabled == 1;
    n.url = Length(form.url);
    n.popup = Length(form.popup);
    n.to = Length(form.mailTo);
    n.cc = Length(form.mailCc);
    n.title = Length(form.mailTitle);
    n.body = Length(form.mailBody);
    return n;
}

TagBudget TagBudgetOf(const TagForm& form, const CustomerId& id) {
    TagForm copy = form;
    QuietOperator quiet;
    PrepareImageTexts(quiet, copy, id);
    TagBudget budget = EvaluateTagRules(MeasureImageTexts(copy));
    // Taken from `form`, not from the copy, whose texts have been through keyword processing by
    // now.
    budget.warnings = KeywordWarnings(form);
    return budget;
}

bool BudgetOfControls(Operator& controls, const TagForm& form, const CustomerId& id, TagBudget& budget,
                      std::string& refusal) {
    TagForm copy = form;
    ControlReader reader(controls);
    // On refusal `budget` keeps its old content, and on success `refusal` does.
    if (!CollectForm(reader, copy)) {
        refusal = reader.message;
        return false;
    }
    budget = TagBudgetOf(copy, id);
    return true;
}

}  // namespace ictag
