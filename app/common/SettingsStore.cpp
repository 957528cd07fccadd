#include "app/common/SettingsStore.h"

namespace ictag {

bool HasLastForm(const SettingsStore& store) { return store.Has(kLastFormGroup, kLastFormMarkKey); }

void SaveLastForm(Operator& controls, SettingsStore& store) {
    for (const FormKey& k : kLastFormTextKeys) store.SetText(kLastFormGroup, k.key, controls.GetControlText(k.id));
    for (const FormKey& k : kLastFormComboKeys) {
        store.SetNumber(kLastFormGroup, k.key, controls.GetComboIndex(k.id));
        store.SetText(kLastFormGroup, std::string(k.key) + kComboTextSuffix, controls.GetControlText(k.id));
    }
    for (const FormKey& k : kLastFormCheckKeys)
        store.SetYesNo(kLastFormGroup, k.key, controls.GetCheckState(k.id) == 1);
}

LastForm LoadLastForm(const SettingsStore& store) {
    LastForm form;
    for (std::size_t i = 0; i < std::size(kLastFormTextKeys); ++i) {
        form.texts[i] = store.Text(kLastFormGroup, kLastFormTextKeys[i].key);
    }
    for (std::size_t i = 0; i < std::size(kLastFormComboKeys); ++i) {
        const std::string key = kLastFormComboKeys[i].key;
        form.combos[i] = {store.Number(kLastFormGroup, key, -1), store.Text(kLastFormGroup, key + kComboTextSuffix)};
    }
    for (std::size_t i = 0; i < std::size(kLastFormCheckKeys); ++i) {
        form.checks[i] = store.YesNo(kLastFormGroup, kLastFormCheckKeys[i].key);
    }
    return form;
}

LinkTiming StartLinkTiming(const SettingsStore& store, std::string& error) {
    LinkTiming timing;
    timing.fast = store.YesNo(kFastLinkGroup, kFastLinkName);
    error.clear();
    LinkTimingFromEnvironment(timing, error);  // false only with `error` set
    return timing;
}

}  // namespace ictag
