// The five length rules of the tag image, in the order the builder checks
// them, and the byte budget they leave: the image builder refuses a form by
// them, and the dialog and `ictag image --budget` show how close a form is
// to each. Every limit lives here once.
#pragma once

#include <string>
#include <vector>

#include "platform/CustomerId.h"
#include "platform/Operator.h"
#include "tag/TagForm.h"

namespace ictag {

enum class TagRule { NotEmpty, Popup, UrlAndPopup, MailAndPopup, All };
inline constexpr int kTagRuleCount = 5;

// Byte lengths of the texts as the image holds them: after keyword
// processing, the customer ID and the popup's line end.
struct TagLengths {
    bool mail = false;
    int url = 0, popup = 0, to = 0, cc = 0, title = 0, body = 0;
};

// One rule against one form.
struct RuleFigure {
    TagRule rule = TagRule::NotEmpty;
    const char* name = "";     // short English name, for the command line
    const char* field = "";    // the texts it counts, as the dialog names them ("URL＋ポップアップ")
    const char* message = "";  // what the operator is told when it fails
    bool checked = false;      // the rule applies in the form's mode
    bool atLeast = false;      // `limit` is a least (NotEmpty), else a most
    int limit = 0;             // bytes
    int used = 0;              // bytes
    bool fails = false;
    // Bytes left before a most-rule fails (negative: over the limit).
    int Remaining() const { return limit - used; }
};

struct TagBudget {
    RuleFigure rules[kTagRuleCount];
    // What the form holds that looks like a keyword but will stay as typed
    // (KeywordWarnings); it does not stop a write.
    std::vector<std::string> warnings;
    // The first rule that fails, the one whose message the builder shows; nullptr when none.
    const RuleFigure* FirstFailing() const;
    // Of the byte limits checked in the form's mode, the one with the fewest
    // bytes left (the first of equals).
    const RuleFigure& Closest() const;
    bool Fails() const { return FirstFailing() != nullptr; }
};

TagBudget EvaluateTagRules(const TagLengths& lengths);

// A rule's figure as the command line says it: "popup: at most 40 bytes,
// used 44" ("...: at most 178 bytes, not checked in URL mode" for a rule
// the mode leaves out).
std::string FormatRuleFigure(const RuleFigure& rule);

// Turns the collected texts into what the image holds: keyword processing
// (which may ask the operator to confirm), the customer ID, the popup's
// line end. Returns 0 when the operator chose Cancel.
int PrepareImageTexts(Operator& op, TagForm& form, const CustomerId& id);
TagLengths MeasureImageTexts(const TagForm& form);

// The budget of a collected form as the builder would see it, without asking
// the operator anything: every keyword confirmation counts as OK. `form` is
// left as it is.
TagBudget TagBudgetOf(const TagForm& form, const CustomerId& id);

// The budget of the form as the operator's controls hold it now (collected as
// a write collects it, with mailEnabled and the rest taken from `form`).
// Shows nothing: when a text holds a character code page 932 lacks, returns
// false and sets `refusal` to the message a write would show.
bool BudgetOfControls(Operator& controls, const TagForm& form, const CustomerId& id, TagBudget& budget,
                      std::string& refusal);

}  // namespace ictag
