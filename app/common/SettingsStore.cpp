/*
 * Carries the form between the dialog's controls, a LastForm and the settings store, and works out
 * the link timing at start. The key tables drive saving, loading and capturing alike, so row i of
 * a LastForm belongs to the same control whichever way it was filled, and operator== can compare a
 * stored form with a typed one. The group chooses which saved form is meant.
 */
#include "app/common/SettingsStore.h"

#include <algorithm>

namespace ictag {

// SaveLastForm writes the mark key with the URL, so a form saved with an empty URL still counts as
// saved.
bool HasLastForm(const SettingsStore& store, const char* group) { return store.Has(group, kLastFormMarkKey); }

void SaveLastForm(Operator& controls, SettingsStore& store, const char* group) {
    for (const FormKey& k : kLastFormTextKeys) store.SetText(group, k.key, controls.GetControlText(k.id));
    for (const FormKey& k : kLastFormComboKeys) {
        store.SetNumber(group, k.key, controls.GetComboIndex(k.id));
        // Written even when an item is selected, under a key such as "volumeText"; the index
        // decides on comparison whether it matters.
        store.SetText(group, std::string(k.key) + kComboTextSuffix, controls.GetControlText(k.id));
    }
    for (const FormKey& k : kLastFormCheckKeys) store.SetYesNo(group, k.key, controls.GetCheckState(k.id) == 1);
}

LastForm FormOf(Operator& controls) {
    LastForm form;
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        form.texts[i] = controls.GetControlText(kLastFormTextKeys[i].id);
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        const int id = kLastFormComboKeys[i].id;
        form.combos[i] = {controls.GetComboIndex(id), controls.GetControlText(id)};
    }
    for (std::size_t i = 0; i < std::size(kLastFormCheckKeys); ++i) {
        form.checks[i] = controls.GetCheckState(kLastFormCheckKeys[i].id) == 1;
    }
    return form;
}

// A combo's text counts only where no item is selected.
bool operator==(const LastForm& a, const LastForm& b) {
    if (!std::equal(std::begin(a.texts), std::end(a.texts), std::begin(b.texts))) return false;
    if (!std::equal(std::begin(a.checks), std::end(a.checks), std::begin(b.checks))) return false;
    for (std::size_t i = 0; i < std::size(a.combos); ++i) {
        if (a.combos[i].index != b.combos[i].index) return false;
        // The indexes are equal by now, so testing one of them is enough: two forms with index 2
        // match whatever their texts.
        if (a.combos[i].index < 0 && a.combos[i].text != b.combos[i].text) return false;
    }
    return true;
}

LastForm LoadLastForm(const SettingsStore& store, const char* group) {
    LastForm form;
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        form.texts[i] = store.Text(group, kLastFormTextKeys[i].key);
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        const std::string key = kLastFormComboKeys[i].key;
        // A combo that was never saved reads as index -1 with an empty text, not as its first
        // item.
        form.combos[i] = {store.Number(group, key, -1), store.Text(group, key + kComboTextSuffix)};
    }
    for (std::size_t i = 0; i < std::size(kLastFormCheckKeys); ++i) {
        form.checks[i] = store.YesNo(group, kLastFormCheckKeys[i].key);
    }
    return form;
}

LinkTiming StartLinkTiming(const SettingsStore& store, std::string& error) {
    LinkTiming timing;
    // The stored choice goes in first, so that the environment can override it.
    timing.fast = store.YesNo(kFastLinkGroup, kFastLinkName);
    error.clear();
    LinkTimingFromEnvironment(timing, error);  // false only with `error` set
    return timing;
}

}  // namespace ictag
