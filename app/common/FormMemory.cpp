/*
 * Moves whole forms between the dialog's controls and the settings store. A stored form, a decoded
 * card and the reset form all enter the controls through Show, and the kLastForm key tables fix
 * which control each array element belongs to. FormOf reads the controls back for comparison with
 * the start form or the last written one, which decides whether Reset asks and whether SaveDraft
 * keeps a draft. SetComboState keeps typed_ in step with the view. SetEnabled has to be called
 * with false before true, since the first call records what the second restores.
 */
#include "app/common/FormMemory.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "app/common/DialogTexts.h"
#include "app/common/SettingsKeys.h"
#include "app/common/StartValues.h"
#include "platform/ControlIds.h"
#include "tag/Cp932.h"

namespace ictag {

FormMemory::FormMemory(DialogView& view, SettingsStore& store, Operator& controls, std::function<void()> shown)
    : view_(view), store_(store), controls_(controls), shown_(std::move(shown)) {}

// Unlike Show, this does not run shown_.
void FormMemory::ShowStartValues() {
    for (const StartText& s : StartTexts()) view_.SetControlText(s.id, s.text);
    for (const ComboStart& c : ComboStarts()) SetComboState(c.id, c.selected, "");
}

bool FormMemory::ComboTyped(int id) const {
    const auto found = typed_.find(id);
    return found != typed_.end() && found->second;
}

// The index is checked against the start values' items, not against the widget. With three items,
// 2 selects the last one, while 3 or -1 leaves the text typed in; an id without a start entry has
// no items, so its text always counts as typed.
void FormMemory::SetComboState(int id, int index, const std::string& text) {
    const auto start = std::find_if(ComboStarts().begin(), ComboStarts().end(),
                                    [id](const ComboStart& c) { return c.id == id; });
    const int items = start == ComboStarts().end() ? 0 : static_cast<int>(start->items.size());
    const bool item = index >= 0 && index < items;
    view_.SetComboState(id, item ? index : -1, text);
    typed_[id] = !item;
}

void FormMemory::Show(const LastForm& form) {
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        view_.SetControlText(kLastFormTextKeys[i].id, form.texts[i]);
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        SetComboState(kLastFormComboKeys[i].id, form.combos[i].index, form.combos[i].text);
    }
    for (std::size_t i = 0; i < std::size(kLastFormCheckKeys); ++i) {
        view_.SetChecked(kLastFormCheckKeys[i].id, form.checks[i]);
    }
    if (shown_) shown_();
}

void FormMemory::ShowDecoded(const DecodedTag& tag) {
    // Row by row of the key tables, as a remembered form is kept.
    const std::string* texts[] = {&tag.url, &tag.popup, &tag.mailTo, &tag.mailCc, &tag.mailTitle, &tag.mailBody};
    // The assert catches a changed number of texts but not a changed order: the list above has to
    // follow the rows of kLastFormTextKeys.
    static_assert(std::size(texts) == std::size(kLastFormTextKeys));
    LastForm form;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        Cp932ToUtf8(*texts[i], form.texts[i]);  // a byte that begins no character comes as "\xNN"
    }
    // These positions are tied by hand to the rows of the combo and check tables. A value outside
    // a combo's items leaves that combo empty, as the text given here is empty.
    form.combos[0] = {tag.volume, ""};
    form.combos[1] = {tag.soundType, ""};
    form.combos[2] = {tag.ledPattern, ""};
    form.checks[0] = tag.mail;
    form.checks[1] = tag.initCard;
    Show(form);
}

bool FormMemory::Load(const char* group) {
    // By its name: the same key may sit at another address in another unit.
    const bool kept = std::string_view(group) == kDraftFormGroup ? HasDraft() : HasLastForm(store_, group);
    if (!kept) return false;
    Show(LoadLastForm(store_, group));
    return true;
}

// The flag decides, not the presence of values: SaveDraft clears only the flag, so the texts of an
// older draft can still be in the store.
bool FormMemory::HasDraft() const { return store_.YesNo(kDraftFormGroup, kDraftKeptName); }

// The customer ID and the card ID are no part of the form: they stay.
void FormMemory::Reset(const std::function<bool(const std::string& question)>& ask) {
    // The question is asked only when something would be lost; a form already equal to the start
    // form is set again without it.
    if (!(FormOf(controls_) == StartForm()) && !ask(kResetFormQuestion)) return;
    Show(StartForm());
}

bool FormMemory::TextsAreSamples() {
    const LastForm now = FormOf(controls_), start = StartForm();
    return std::equal(std::begin(now.texts), std::end(now.texts), std::begin(start.texts));
}

LastForm FormMemory::StartForm() {
    LastForm form;
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        for (const StartText& s : StartTexts()) {
            if (s.id == kLastFormTextKeys[i].id) form.texts[i] = s.text;
        }
    }
    // A combo without a start entry stays at -1 with no text, which Show passes on as typed and
    // empty.
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        form.combos[i] = {-1, ""};
        for (const ComboStart& c : ComboStarts()) {
            if (c.id == kLastFormComboKeys[i].id) form.combos[i] = {c.selected, c.items[c.selected]};
        }
    }
    for (bool& check : form.checks) check = false;
    return form;
}

void FormMemory::RememberWritten() {
    SaveLastForm(controls_, store_);
    view_.EnableMenuItem(ID_LOAD_LAST_FORM, true);
}

void FormMemory::SaveDraft() {
    const LastForm now = FormOf(controls_);
    // A form equal to the last written one needs no draft, as Load can bring it back from its own
    // group.
    const bool kept = !(now == StartForm()) && !(HasLastForm(store_) && now == LoadLastForm(store_));
    if (kept) SaveLastForm(controls_, store_, kDraftFormGroup);
    // Written in both cases, so that an earlier draft is not offered again, and after the values,
    // so that the flag never announces a draft not yet stored.
    store_.SetYesNo(kDraftFormGroup, kDraftKeptName, kept);
}

void FormMemory::SetEnabled(bool enabled) {
    std::vector<int> ids;
    for (const FormKey& k : kLastFormTextKeys) ids.push_back(k.id);
    for (const FormKey& k : kLastFormComboKeys) ids.push_back(k.id);
    for (const FormKey& k : kLastFormCheckKeys) ids.push_back(k.id);
    if (!enabled) enabledBeforeRun_.assign(ids.size(), false);
    // States are matched by position, so both calls have to build the ids in the same order.
    // Enabling before any disabling finds an empty record and changes nothing.
    for (std::size_t i = 0; i < ids.size() && i < enabledBeforeRun_.size(); ++i) {
        if (!enabled) enabledBeforeRun_[i] = view_.ControlEnabled(ids[i]);
        view_.EnableControl(ids[i], enabled && enabledBeforeRun_[i]);
    }
}

}  // namespace ictag
