// The program's settings, per user: QSettings under one organisation and
// application name (on Linux ~/.config/ictag/ictag-dirora.conf, or under
// $XDG_CONFIG_HOME). Every part of the dialog that keeps something opens
// them here and uses keys of its own.
#pragma once

#include <QSettings>
#include <memory>

#include "app/SettingsKeys.h"

namespace ictag {

std::unique_ptr<QSettings> UserSettings();

}  // namespace ictag
