// The program's settings, per user: QSettings under one organisation and
// application name (on Linux ~/.config/ictag/ictag-dirora.conf, or under
// $XDG_CONFIG_HOME). Every part of the dialog that keeps something opens
// them here and uses keys of its own.
#pragma once

#include <QSettings>
#include <memory>

#include "app/common/SettingsKeys.h"
#include "app/common/SettingsStore.h"

namespace ictag {

std::unique_ptr<QSettings> UserSettings();

// SettingsStore over UserSettings(), a value under the key "<group>/<name>":
// each call opens the settings afresh, as the registry's store does.
class UserSettingsStore final : public SettingsStore {
public:
    bool Has(const char* group, const std::string& name) const override;
    std::string Text(const char* group, const std::string& name) const override;
    int Number(const char* group, const std::string& name, int fallback) const override;
    bool YesNo(const char* group, const std::string& name) const override;
    void SetText(const char* group, const std::string& name, const std::string& value) override;
    void SetNumber(const char* group, const std::string& name, int value) override;
    void SetYesNo(const char* group, const std::string& name, bool value) override;
};

}  // namespace ictag
