// What the dialogs remember per user, read and written the same way by both:
// the form of the last successful write, and the start of the fast link. The
// store underneath is the toolkit's (QSettings on Linux, the registry on
// Windows), behind SettingsStore; the names are those of SettingsKeys.h.
// Plain C++.
#pragma once

#include <iterator>
#include <string>

#include "app/common/SettingsKeys.h"
#include "platform/Operator.h"
#include "reader/LinkTiming.h"

namespace ictag {

// Values by group and name. A missing value reads as empty, `fallback` or no.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual bool Has(const char* group, const std::string& name) const = 0;
    virtual std::string Text(const char* group, const std::string& name) const = 0;
    virtual int Number(const char* group, const std::string& name, int fallback) const = 0;
    virtual bool YesNo(const char* group, const std::string& name) const = 0;
    virtual void SetText(const char* group, const std::string& name, const std::string& value) = 0;
    virtual void SetNumber(const char* group, const std::string& name, int value) = 0;
    virtual void SetYesNo(const char* group, const std::string& name, bool value) = 0;
};

// The form as the last successful write left it, row by row of the key
// tables.
struct LastForm {
    struct Combo {
        int index;         // -1: the typed text
        std::string text;  // what the combo's edit held
    };
    std::string texts[std::size(kLastFormTextKeys)];
    Combo combos[std::size(kLastFormComboKeys)];
    bool checks[std::size(kLastFormCheckKeys)];
};

// A form was saved under `group` (kLastFormGroup: the last written form,
// kDraftFormGroup: what was typed when the program ended).
bool HasLastForm(const SettingsStore& store, const char* group = kLastFormGroup);
// Saves the form as `controls` hold it now.
void SaveLastForm(Operator& controls, SettingsStore& store, const char* group = kLastFormGroup);
LastForm LoadLastForm(const SettingsStore& store, const char* group = kLastFormGroup);
// The form as `controls` hold it now, row by row of the key tables.
LastForm FormOf(Operator& controls);
bool operator==(const LastForm& a, const LastForm& b);

// The fast link as the operator chose it last time, unless ICTAG_FAST (1 or
// 0) says otherwise for this run; ICTAG_FAST_GUARD_MS sets its guard.
// `error`: empty, or what was wrong with the environment's value.
LinkTiming StartLinkTiming(const SettingsStore& store, std::string& error);

}  // namespace ictag
