// The form's memory: the start values, the form of the last write and the
// one typed when the program ended, each back into the controls on request;
// the combo boxes whose text the operator typed (no selection then); the
// form's controls held read-only during a run. Plain C++ over a DialogView.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/common/DialogView.h"
#include "app/common/SettingsStore.h"
#include "platform/Operator.h"
#include "tag/TagDecode.h"

namespace ictag {

class FormMemory {
public:
    // `controls` reads the form as the core does (a typed combo text is no
    // selection); `shown` runs after a whole form went into the controls
    // (the mail edits follow the mail checkbox).
    FormMemory(DialogView& view, SettingsStore& store, Operator& controls, std::function<void()> shown);

    // The start texts and selections into the controls.
    void ShowStartValues();
    // The operator typed into a combo box's edit (true) or picked one of its
    // items (false).
    void SetComboTyped(int id, bool typed) { typed_[id] = typed; }
    bool ComboTyped(int id) const;
    // An index of one of its items (the start values' items) selects that
    // item; any other leaves `text` typed in, with no selection.
    void SetComboState(int id, int index, const std::string& text);

    // The controls show `form`.
    void Show(const LastForm& form);
    // A card's decoded form into the controls, as `ictag decode` gives it.
    void ShowDecoded(const DecodedTag& tag);
    // The last written form (kLastFormGroup) or the one typed when the
    // program ended (kDraftFormGroup) into the controls: false when none is kept.
    bool Load(const char* group);
    bool HasDraft() const;
    // The form as the start values set it, after `ask` agreed when the
    // controls hold another.
    void Reset(const std::function<bool(const std::string& question)>& ask);
    // The form's six texts are still the start samples.
    bool TextsAreSamples();
    // The form as the start values set it.
    static LastForm StartForm();
    // A card was written from the controls' form: it is the last form, and
    // the menu offers to load it.
    void RememberWritten();
    // What was typed is kept for the next start, unless it is the start
    // form or the last written form.
    void SaveDraft();
    // The form's controls during a run: read-only, each back as it was after.
    void SetEnabled(bool enabled);

private:
    DialogView& view_;
    SettingsStore& store_;
    Operator& controls_;
    std::function<void()> shown_;
    std::map<int, bool> typed_;  // combo boxes whose text the operator typed
    std::vector<bool> enabledBeforeRun_;
};

}  // namespace ictag
