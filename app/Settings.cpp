/*
 * Opens the per-user settings store in the native format; each call gives the caller a new object
 * to own.
 */
#include "app/Settings.h"

namespace ictag {

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kSettingsOrganisation),
                                       QString::fromLatin1(kSettingsApplication));
}

}  // namespace ictag
